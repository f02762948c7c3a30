/*
 * Turns the command line into one filled LiveOptions, or ends the run with a one-line message at
 * the first mistake found. The options are taken out of argc and argv first, by the readers shared
 * with other tools and then by name here, so that the words left over can be read as FFTLEN and
 * THRESHOLD. Each value is then checked by itself, and only after that are the options checked
 * against each other. Through those checks a 0 in rate, bits or channels means "not given", so the
 * defaults have to be filled in at the right place between them.
 */
#include "live_options.h"

#include "influx_writer.h"
#include "mqtt_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

const char* const kProgram = kLiveProgram;

// The defaults told here (48000 Hz, 16 bits and one channel for --udp, one channel for --raw) are
// plain text. The values in force are set in readLiveOptions, so a change there needs the same
// change here.
const char kHelp[] =
    "Usage: satbeep-live [--raw --rate HZ --bits B [--channels C]] [--udp [ADDRESS:]PORT [--udp-from ADDRESS]]\n"
    "                    [--iq TYPE --rate HZ [IQ options]]\n"
    "                    [--channel K|mix] [--dc-block] [--start TIME|now] [--format csv|jsonl|influx] [--station "
    "NAME]\n"
    "                    [--mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER] [--mqtt-password-file FILE]\n"
    "                    [--mqtt-cafile FILE]] [--influx URL [--influx-user USER] [--influx-password-file FILE]\n"
    "                    [--influx-token-file FILE] [--influx-cafile FILE]]\n"
    "                    [--report BASE] [--beeps [--min-chunks K]] FFTLEN THRESHOLD\n"
    "Decodes the audio on standard input as satbeep decodes a recording with the\n"
    "same FFTLEN and THRESHOLD, and writes each row as soon as its chunk has\n"
    "arrived: on standard output as satbeep-csv's CSV (its header, then one\n"
    "record per row, CR LF line ends; columns time_s, time_utc, beep,\n"
    "frequency_hz, temperature_c, snr_db, chunk).\n"
    "The input is a mono WAV stream, read from its start to its end (a length of\n"
    "0 or one that a streaming recorder writes for \"unknown\" means \"until the\n"
    "stream ends\"), or with --raw headerless PCM at --rate HZ samples per second:\n"
    "--bits 8 unsigned, 16, 24 or 32 signed little-endian, --channels C\n"
    "interleaved (default 1).\n"
    "  --udp [ADDRESS:]PORT  read datagrams of raw audio instead, as gqrx sends\n"
    "                 them (its default: port 7355, 16-bit mono at 48000 Hz, which\n"
    "                 --rate, --bits and --channels change); ADDRESS is numeric,\n"
    "                 127.0.0.1 when left out; the run ends with Ctrl-C. The\n"
    "                 first sender heard is the stream (--udp-from ADDRESS names\n"
    "                 it); datagrams from others, and datagrams that are no\n"
    "                 whole number of frames, are dropped and said, as are\n"
    "                 those the system drops, and the gaps a paced sender's\n"
    "                 arrival times show (time_utc moves on by each), with the\n"
    "                 totals at the end\n"
    "  --iq TYPE      read IQ samples instead (cu8 as rtl_sdr writes them, ci8, ci16\n"
    "                 or cf32; --rate HZ their rate) and demodulate them as\n"
    "                 satbeep-csv does, with its --carrier-offset, --fm-bandwidth,\n"
    "                 --audio-rate and --fixed-carrier (see its --help):\n"
    "                 rtl_sdr -f 145.8M -s 1024000 - | satbeep-live --iq cu8\n"
    "                 --rate 1024000 --start now 1024 12\n"
    "  --channel K    the channel of --raw or --udp audio to decode (default 1);\n"
    "                 mix: the mean of all, by satbeep-convert's rule\n"
    "  --dc-block     take out a DC offset first, as satbeep-csv's --dc-block\n"
    "  --start TIME   the UTC time of the first sample (ISO 8601 with its zone);\n"
    "                 now: the time the first bytes arrive. Without it the\n"
    "                 time_utc field stays empty\n"
    "  --report BASE  also write BASE.tlm as satbeep would for this audio,\n"
    "                 each row written out at once\n"
    "  --format F     csv (the default), jsonl (one JSON object a line, keys the\n"
    "                 CSV's columns) or influx (InfluxDB line protocol, measurement\n"
    "                 satbeep, stamped with the UTC time: needs --start)\n"
    "  --station NAME the station, a tag of influx records and a key of jsonl ones\n"
    "  --mqtt HOST[:PORT]  also publish each record to the MQTT broker (port 1883,\n"
    "                 8883 with --mqtt-cafile) as its JSON object, QoS 1, to\n"
    "                 --topic TOPIC; a broker that goes away gets what was found\n"
    "                 meanwhile, in order, once it is back. --mqtt-user USER; the\n"
    "                 password from SATBEEP_MQTT_PASSWORD or --mqtt-password-file\n"
    "                 FILE (its first line), never the command line;\n"
    "                 --mqtt-cafile FILE for TLS\n"
    "  --influx URL   also write each record into InfluxDB as its influx line,\n"
    "                 in batches of at most a second or 5000 points (needs\n"
    "                 --start): a 1.x server's http://HOST:8086/write?db=DB\n"
    "                 (--influx-user USER, the password from\n"
    "                 SATBEEP_INFLUX_PASSWORD or --influx-password-file FILE) or\n"
    "                 a 2.x one's http://HOST:8086/api/v2/write?org=ORG&bucket=B\n"
    "                 (the token from SATBEEP_INFLUX_TOKEN or --influx-token-file\n"
    "                 FILE); https:// with --influx-cafile FILE. A server that is\n"
    "                 down or in trouble (5xx) gets them later, in order (they\n"
    "                 wait in memory); one that refuses them (4xx) ends the run\n"
    "                 with its answer, status 1\n"
    "  --beeps        write one record per beep instead, as soon as the beep has\n"
    "                 ended, as satbeep-csv --beeps writes them (beep, start_s,\n"
    "                 end_s, start_utc, end_utc, chunks, frequency_hz,\n"
    "                 temperature_c, snr_db)\n"
    "  --min-chunks K with --beeps, leave out the beeps of fewer than K chunks\n"
    "                 (noise near the threshold makes one-chunk beeps), counted\n"
    "                 on standard error at the end\n"
    "Ctrl-C or SIGTERM ends the run with everything found so far written; so does\n"
    "the end of the stream. Examples:\n"
    "  arecord -f S16_LE -r 11025 -c 1 | satbeep-live 256 12\n"
    "  rtl_fm -M fm -f 145.8M -s 22050 - | satbeep-live --raw --rate 22050 --bits 16 256 12\n"
    "  satbeep-live --udp 7355 --start now 1024 12     (gqrx's UDP audio)\n"
    "--version prints the program's version and those of the libraries it links.\n";

// A positive decimal number that fits 32 bits, or 0.
std::int32_t positiveNumber(const char* text)
{
    char* end = nullptr;
    // A number too long for long long comes back as the type's largest or smallest value, which
    // the range test below turns into 0 like other bad input.
    const long long value = std::strtoll(text, &end, 10);
    // An empty text leaves end at text, and trailing characters leave it short of the terminator:
    // "48000" gives 48000, while "", "48k", "-5" and "3000000000" all give 0. Callers can
    // therefore treat 0 as the one sign of a bad value.
    return end != text && *end == '\0' && value > 0 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace

LiveOptions readLiveOptions(int argc, char* argv[])
{
    // Comes before the checks, so --help is answered even beside options that would be refused
    // further down.
    answerHelpOrVersion(kProgram, kHelp, argc, argv, mqttLibrary() + ", " + influxLibrary());
    LiveOptions o;
    o.input = takeInputOptions(kProgram, argc, argv, true);
    o.records = takeRecordOptions(kProgram, argc, argv);
    // Without a broker, mqtt stays false and broker keeps its default settings, so mqtt has to be
    // looked at before broker is used.
    if (std::optional<MqttSettings> broker = takeMqttOptions(kProgram, argc, argv)) {
        o.mqtt = true;
        o.broker = *broker;
    }
    o.influx = takeInfluxOptions(kProgram, argc, argv);
    // Influx records are stamped with UTC time, which can only be counted from a known first
    // sample. An empty start means that --start was not given.
    if (o.records.format == RecordFormat::Influx && o.input.start.start.empty())
        failTool(kProgram, "--format influx needs the UTC time of the first sample (give --start TIME or --start now)");
    // The same need holds whatever --format says, because the server gets influx lines even when
    // standard output carries CSV.
    if (o.influx && o.input.start.start.empty())
        failTool(kProgram, "--influx needs the UTC time of the first sample (give --start TIME or --start now)");
    o.raw = takeFlag(argc, argv, "--raw");
    o.beeps = takeFlag(argc, argv, "--beeps");
    // A minChunks of 0 stands for an absent --min-chunks.
    if (o.records.minChunks != 0 && !o.beeps)
        failTool(kProgram, "--min-chunks leaves short beeps out of the beeps' records: it goes with --beeps");
    // The map is sorted by option name, so the loops below don't follow the order typed. A rule
    // that joins two options has to wait until the second loop is over.
    const std::map<std::string, std::string> values =
        takeValueOptions(kProgram, argc, argv, {"--rate", "--bits", "--channels", "--udp", "--udp-from", "--report"});
    // An option that took what was meant as FFTLEN says so.
    std::string tooFew = "needs FFTLEN and THRESHOLD (see --help)";
    // With "--raw --bits 16 --rate 256 12" only one word is left, and the message goes on with ";
    // --bits took '16' as its value; --rate took '256' as its value", which shows where FFTLEN
    // went.
    for (const auto& [option, value] : values)
        tooFew += "; " + option + " took '" + value + "' as its " + (option == "--udp" ? "port" : "value");
    const std::vector<const char*> words = positionalArguments(kProgram, argc, argv, 2, tooFew.c_str(), 2);
    // A typed 0 is refused here for --rate, --bits and --channels, so that afterwards a 0 can only
    // mean that the option was absent.
    for (const auto& [option, value] : values) {
        if (option == "--rate") {
            o.rate = positiveNumber(value.c_str());
            if (o.rate == 0)
                failTool(kProgram, "--rate must be a positive number of samples per second, not " + value);
        } else if (option == "--bits") {
            o.bits = positiveNumber(value.c_str());
            if (o.bits != 8 && o.bits != 16 && o.bits != 24 && o.bits != 32)
                failTool(kProgram, "--bits must be 8, 16, 24 or 32, not " + value);
        } else if (option == "--channels") {
            o.channels = positiveNumber(value.c_str());
            if (o.channels == 0 || o.channels > 64)
                failTool(kProgram, "--channels must be a number of channels from 1 to 64, not " + value);
        } else if (option == "--udp") {
            o.udp = value;
        } else if (option == "--udp-from") {
            o.udpFrom = value;
        } else {
            // Only --report gets this far. A new option added to the list above needs its own
            // branch, or its value would end up as the report's name.
            o.report = value;
        }
    }
    if (!o.udpFrom.empty() && !o.udp)
        failTool(kProgram, "--udp-from names the sender of --udp datagrams: it goes with --udp");
    // A reference, so that the rate stored below reaches o.input.
    IqChoice& iq = o.input.channel.iq;
    if (iq.forced) {
        if (o.raw || o.udp || o.bits != 0 || o.channels != 0)
            failTool(kProgram, "--iq reads IQ samples on standard input: --raw, --udp, --bits and --channels "
                               "describe audio");
        if (o.rate == 0)
            failTool(kProgram, "--iq needs --rate HZ, the IQ samples' rate");
        // The rate moves over to the IQ settings and is cleared here. If it stayed, the later
        // check that --rate describes --raw input would refuse every --iq run.
        iq.rate = o.rate;
        o.rate = 0;
    } else if (iq.tuned()) {
        failTool(kProgram, "--carrier-offset, --fm-bandwidth, --audio-rate and --fixed-carrier go with --iq");
    }
    // Has to come before the --raw checks, which a bare --udp would otherwise fail. "--udp 7355"
    // becomes raw audio at 48000 Hz with 16 bits, while "--udp 7355 --rate 22050" keeps its 22050.
    if (o.udp) {
        // gqrx's stream, unless told otherwise.
        o.raw = true;
        o.rate = o.rate != 0 ? o.rate : 48000;
        o.bits = o.bits != 0 ? o.bits : 16;
    }
    if (o.raw && (o.rate == 0 || o.bits == 0))
        failTool(kProgram, "--raw needs --rate and --bits");
    if (!o.raw && (o.rate != 0 || o.bits != 0 || o.channels != 0))
        failTool(kProgram, "--rate, --bits and --channels describe --raw input; a WAV stream brings its own");
    // Filled in only after the check above, which would take a default of 1 for a typed --channels
    // and refuse a plain WAV stream.
    o.channels = o.channels != 0 ? o.channels : 1;
    const ChannelChoice& channel = o.input.channel;
    // IQ input is not raw either, so --channel is refused there too.
    if (!o.raw && (channel.mix || channel.channel != 1))
        failTool(kProgram, "--channel picks a channel of --raw or --udp audio; a WAV stream is mono");
    // Needs the final channel count: "--channel 2" with --raw and no --channels fails against the
    // default of 1. A mix uses all the channels, so its number is not looked at.
    if (!channel.mix && channel.channel > o.channels)
        failTool(kProgram, "--channel " + std::to_string(channel.channel) + ": the stream has " +
                               std::to_string(o.channels) + (o.channels == 1 ? " channel" : " channels"));
    o.n = toolFftLength(kProgram, words[0]);
    o.threshold = toolThreshold(kProgram, words[1]);
    // Compares the words as typed with what they were read as, so it follows both conversions.
    noteSwappedArguments(kProgram, words[0], o.n, words[1], o.threshold);
    return o;
}
