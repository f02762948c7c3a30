/*
 * Checks a SigMF meta text from the outside in and stops at the first thing that makes the samples
 * unreadable, returning a reason in place of the meta data. Sample type and rate are required; the
 * first capture's frequency and time are optional, and bad ones are passed over without a failure.
 */
#include "sigmf_meta.h"

#include "iq_choice.h"

#include <nlohmann/json.hpp>

#include <cmath>

SigmfReading readSigmfMeta(const std::string& text)
{
    // With exceptions turned off, a syntax error comes back as a discarded value, which must be
    // tested before anything else.
    const nlohmann::json meta = nlohmann::json::parse(text, nullptr, false);
    if (meta.is_discarded())
        return {std::nullopt, "not valid JSON"};
    // The order matters: operator[] on a const object must not be asked for a key it lacks, so
    // contains always goes first.
    if (!meta.is_object() || !meta.contains("global") || !meta["global"].is_object())
        return {std::nullopt, "no \"global\" object"};
    const nlohmann::json& global = meta["global"];
    if (!global.contains("core:datatype") || !global["core:datatype"].is_string())
        return {std::nullopt, "no core:datatype"};
    const std::string datatype = global["core:datatype"].get<std::string>();
    const std::optional<IqSampleType> type = iqTypeOfSigmf(datatype);
    if (!type) {
        const bool real = !datatype.empty() && datatype[0] == 'r';
        return {std::nullopt, "core:datatype " + datatype +
                                  (real ? " is real, not complex: no IQ" : " is none of cu8, ci8, ci16_le, cf32_le")};
    }
    if (!global.contains("core:sample_rate") || !global["core:sample_rate"].is_number())
        return {std::nullopt, "no core:sample_rate"};
    const double rate = global["core:sample_rate"].get<double>();
    if (!std::isfinite(rate) || rate < 1.0 || rate > kMostIqRate)
        return {std::nullopt, "core:sample_rate " + global["core:sample_rate"].dump() + " is no rate (1 Hz to 1 GHz)"};
    SigmfMeta result;
    result.type = *type;
    result.sampleRate = rate;
    if (meta.contains("captures") && meta["captures"].is_array() && !meta["captures"].empty() &&
        meta["captures"][0].is_object()) {
        const nlohmann::json& first = meta["captures"][0];
        // Without a finite number here centreHz stays unset, which a caller can tell from a centre
        // of 0 Hz.
        if (first.contains("core:frequency") && first["core:frequency"].is_number() &&
            std::isfinite(first["core:frequency"].get<double>()))
            result.centreHz = first["core:frequency"].get<double>();
        if (first.contains("core:datetime") && first["core:datetime"].is_string())
            result.datetime = first["core:datetime"].get<std::string>();
    }
    return {result, ""};
}
