// Which recordings hold IQ samples, and what their files say of them: a
// SigMF pair, gqrx's and SDR++'s IQ recordings by their names, or a
// headerless file described by --iq and --rate.
#pragma once

#include "iq_choice.h"

#include <optional>
#include <string>

struct IqRecording {
    enum class Kind { Headless, Sigmf, Gqrx, SdrppBaseband };
    Kind kind = Kind::Headless;
    std::string dataPath;  // the file of samples (a SigMF pair's data file)
    IqSampleType type = IqSampleType::Cu8;
    double sampleRate = 0.0;         // none yet for an SDR++ WAV: its header says
    std::optional<double> centreHz;  // the receiver's frequency, where it is known
    std::string datetime;            // SigMF's core:datetime, as written
};

// What a path is: no IQ recording (`iq` false), or one described, or one
// that cannot be read, with the reason ("pass.sigmf-meta: not valid JSON").
struct IqLookup {
    bool iq = false;
    std::optional<IqRecording> recording;
    std::string failure;
};
IqLookup lookUpIqRecording(const std::string& path, const IqChoice& choice);

// Whether a path names one file of a SigMF pair, and the pair's two names.
bool isSigmfPath(const std::string& path);
std::string sigmfMetaPath(const std::string& path);
std::string sigmfDataPath(const std::string& path);

// Whether a file's name marks it as an IQ recording a folder walk takes:
// a SigMF meta file, or gqrx's raw IQ file.
bool hasIqRecordingName(const std::string& fileName);

// "pass" of "pass.sigmf-meta", "gqrx_..._fc" of "gqrx_..._fc.raw": the
// part an output's name is made of; the name itself for any other.
std::string iqOutputStem(const std::string& path);
