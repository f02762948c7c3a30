// How far a long run is, on standard error when that is a terminal.
#pragma once

// A percentage on standard error while the run goes, when that is a
// terminal; cleared when the run ends.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void show(double fraction);
    // For Recording-driven loops: call with the fraction done now and then.
    static void report(double fraction);

private:
    bool shown_ = false;
};
