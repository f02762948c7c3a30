// The beacon's pitch-to-temperature law: a cubic in the tone frequency, in
// degrees Celsius, rising steadily with the frequency (1000 Hz is -14.2).
#pragma once

// Evaluated from left to right in double precision, as the beacon's
// calibration gives it; the decoder rounds the result to single precision.
inline double temperatureCubic(double f)
{
    return ((f * 2.655e-07) * f) * f - (f * 0.0006242) * f + f * 0.5321 - 187.6;
}
