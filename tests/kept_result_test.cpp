// The history's kept results read back: the text of a result is the result,
// and any damage to it, however it still parses, is told and named.
#include "kept_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run that the reader accepts whole, so that each damaged text starts from a good one. The
// damage cases search for these values as literal text, such as "rate 11025" or "-14.95", so a
// value changed here must be changed there too.
DecodedRecording threeBeeps()
{
    DecodedRecording d;
    d.sampleRate = 11025;
    d.n = 256;
    d.chunks = 400;
    // Each beep gives its number, first and last chunk, then frequency, temperature and a third
    // value as text, so that their digits are compared exactly. The beeps keep the rules the cases
    // below break one by one: numbers run on from 1, chunks rise without touching (12, then 53)
    // and stay within the 400 read, and frequencies stay below half the rate, 5512.5.
    d.beeps = {{1, 10, 12, "1033.62", "-11.25", "17.5"},
               {2, 53, 55, "990.48", "-14.95", "16.2"},
               {3, 96, 99, "947.50", "-17.98", "18.0"}};
    return d;
}

// The text with its last line made anew for what comes before it: damage
// that the digest alone does not catch.
std::string signedAgain(const std::string& text)
{
    // The + 1 keeps the line end before "end " in the body, since the digest covers it.
    // "satbeep-history 3\nend x\n" leaves "satbeep-history 3\n".
    const std::string body = text.substr(0, text.rfind("\nend ") + 1);
    return body + "end " + keptTextDigest(body) + "\n";
}

// Changes the first match only, in a copy, so the caller's good text serves every case.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A pattern that is not found fails the test by name. The expectation does not stop the
    // function, so the return below must still avoid calling replace with npos, which would throw.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(KeptResult, ReadsBackAsItWasWritten)
{
    DecodedRecording d = threeBeeps();
    // The second number must equal the run's chunks, 400, and the first may not exceed it; the
    // damage cases try 399 and 401.
    d.dc = {40, 400, 31};
    StoreReading back = parseStoreText(storeText(d), 256);
    // An assertion, not an expectation, because the lines below dereference the result.
    ASSERT_TRUE(back.result) << back.damage;
    EXPECT_EQ(back.result->sampleRate, 11025);
    EXPECT_EQ(back.result->n, 256);
    EXPECT_EQ(back.result->chunks, 400);
    ASSERT_EQ(back.result->beeps.size(), 3u);
    EXPECT_EQ(back.result->beeps[2].lastChunk, 99);
    EXPECT_EQ(back.result->beeps[1].temperature, "-14.95");
    EXPECT_EQ(back.result->dc.tenthsOfPercent, 31);

    // A failure alone, and a failure after some beeps; its text on one line.
    DecodedRecording failed;
    failed.failure = "Cannot open inputfile: Permission denied";
    back = parseStoreText(storeText(failed), 256);
    ASSERT_TRUE(back.result) << back.damage;
    EXPECT_EQ(back.result->failure, failed.failure);
    EXPECT_FALSE(back.result->partial());
    // The text is read line by line, so a line end inside a failure comes back as a space. The
    // beeps are still in d, which makes this result partial, unlike the failure alone.
    d.failure = "flac decoder lost sync\nat byte 80";
    back = parseStoreText(storeText(d), 256);
    ASSERT_TRUE(back.result) << back.damage;
    EXPECT_EQ(back.result->failure, "flac decoder lost sync at byte 80");
    EXPECT_TRUE(back.result->partial());
    // No beeps at all.
    d = threeBeeps();
    // The fresh copy has dropped the failure and the dc values set above, so the empty list is
    // tested by itself.
    d.beeps.clear();
    EXPECT_TRUE(parseStoreText(storeText(d), 256).result);
    // As many chunks as a result may hold: 2^60.
    d.chunks = std::int64_t{1} << 60;
    EXPECT_TRUE(parseStoreText(storeText(d), 256).result);
}

TEST(KeptResult, EveryDamageIsToldAndNamed)
{
    const std::string good = storeText(threeBeeps());
    const struct {
        const char* what;
        std::string text;
        // The whole message expected, with the offending line or value quoted. It is empty when
        // nothing was kept, which gives no result but is no damage. The older version also breaks
        // the digest, yet the version is what must be told.
        std::string damage;
    } cases[] = {
        {"nothing kept", "", ""},
        {"cut short", good.substr(0, good.size() / 2), "cut short"},
        {"no end line", good.substr(0, good.rfind("end ")), "cut short"},
        {"no last line end", good.substr(0, good.size() - 1), "cut short"},
        {"an older version", replaced(good, "satbeep-history 3", "satbeep-history 2"),
         "not a kept result of this version"},
        {"a digit changed", replaced(good, "-14.95", "-14.96"), "its digest does not match its content"},
        {"a beep deleted", replaced(good, "beep 3 96 99 947.50 -17.98 18.0\n", ""),
         "its digest does not match its content"},
        {"a byte after the end", good + "x", "cut short"},
        // Signed again: the values alone tell.
        {"rate 0", signedAgain(replaced(good, "rate 11025", "rate 0")), "rate '0'"},
        {"rate -8000", signedAgain(replaced(good, "rate 11025", "rate -8000")), "rate '-8000'"},
        {"rate +8000", signedAgain(replaced(good, "rate 11025", "rate +8000")), "rate '+8000'"},
        {"rate 08000", signedAgain(replaced(good, "rate 11025", "rate 08000")), "rate '08000'"},
        {"rate beyond 31 bits", signedAgain(replaced(good, "rate 11025", "rate 2147483648")), "rate '2147483648'"},
        {"rate with a space", signedAgain(replaced(good, "rate 11025", "rate  11025")), "line 'rate  11025'"},
        {"n 0", signedAgain(replaced(good, "n 256", "n 0")), "n '0' for FFTLEN 256"},
        {"another FFTLEN", signedAgain(replaced(good, "n 256", "n 512")), "n '512' for FFTLEN 256"},
        {"chunks beyond 64 bits", signedAgain(replaced(good, "chunks 400", "chunks 99999999999999999999")),
         "chunks '99999999999999999999'"},
        {"no chunks", signedAgain(replaced(good, "chunks 400\n", "")), "line 'beep 1 10 12 1033.62 -11.25 17.5'"},
        {"chunks past 2^60", signedAgain(replaced(good, "chunks 400", "chunks 1152921504606846977")),
         "chunks '1152921504606846977'"},
        {"a temperature that is no number", signedAgain(replaced(good, "-11.25", "nan")),
         "beep '1 10 12 1033.62 nan 17.5'"},
        {"markup in a value", signedAgain(replaced(good, "1033.62", "900.5<script>")),
         "beep '1 10 12 900.5<script> -11.25 17.5'"},
        {"a value with other digits", signedAgain(replaced(good, "1033.62", "1033.6")),
         "beep '1 10 12 1033.6 -11.25 17.5'"},
        {"a frequency above half the rate", signedAgain(replaced(good, "1033.62", "6000.00")),
         "beep '1 10 12 6000.00 -11.25 17.5'"},
        {"a beep number skipped", signedAgain(replaced(good, "beep 2 ", "beep 4 ")),
         "beep '4 53 55 990.48 -14.95 16.2'"},
        {"a beep ending before it starts", signedAgain(replaced(good, "beep 2 53 55", "beep 2 55 53")),
         "beep '2 55 53 990.48 -14.95 16.2'"},
        {"a beep beyond the chunks read", signedAgain(replaced(good, "beep 3 96 99", "beep 3 96 401")),
         "beep '3 96 401 947.50 -17.98 18.0'"},
        {"beeps that touch", signedAgain(replaced(good, "beep 2 53 55", "beep 2 13 55")),
         "beep '2 13 55 990.48 -14.95 16.2'"},
        {"a huge chunk number", signedAgain(replaced(good, "beep 3 96 99", "beep 3 96 9223372036854775808")),
         "beep '3 96 9223372036854775808 947.50 -17.98 18.0'"},
        {"a line of no kind", signedAgain(replaced(good, "chunks 400\n", "chunks 400\nvolume 11\n")),
         "line 'volume 11'"},
        {"a failure made up after the rate", signedAgain(replaced(good, "n 256\n", "n 256\nfailure lost\n")),
         "line 'failure lost'"},
        {"an empty failure", signedAgain(replaced(good, "rate 11025\n", "failure \nrate 11025\n")), "line 'failure '"},
        {"the offset's chunks not the run's", signedAgain(replaced(good, "chunks 400\n", "chunks 400\ndc 40 399 31\n")),
         "dc '40 399 31'"},
        {"more hiding than chunks", signedAgain(replaced(good, "chunks 400\n", "chunks 400\ndc 401 400 31\n")),
         "dc '401 400 31'"},
        {"no rate and no failure", signedAgain("satbeep-history 3\nend x\n"), "neither a failure nor a rate"},
    };
    for (const auto& c : cases) {
        const StoreReading reading = parseStoreText(c.text, 256);
        // Expectations let the remaining cases run after one fails, and the label tells which it
        // was.
        EXPECT_FALSE(reading.result) << c.what;
        EXPECT_EQ(reading.damage, c.damage) << c.what;
    }
}

}  // namespace
