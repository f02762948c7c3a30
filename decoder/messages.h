// Texts that more than one part of the run prints.
#pragma once

// The run banner: console at start-up and first line of every report.
inline constexpr const char kRunBanner[] =
    "Korvelin 3  (KV-52)          Telemetry decoder   v1.1                     QZ8JOV";
