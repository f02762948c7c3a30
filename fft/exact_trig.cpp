// Double-double evaluation: the argument is reduced by the nearest multiple
// of pi/2 without error, the reduced sine and cosine are summed as Taylor
// series in about 106 bits, and the pair is rounded once to a double.
// Everything here is exact IEEE double arithmetic (no FMA, no wider
// intermediates), so every build gives the same bits.
#include "exact_trig.h"

#include "double_double.h"

namespace {

// pi/2 in four pieces of at most 48 significant bits, so that k times a
// piece is exact for every k up to 8; together they carry about 200 bits.
constexpr double kHalfPi1 = 0x1.921fb54442d20p+0;
constexpr double kHalfPi2 = -0x1.ee59d9cceba40p-50;
constexpr double kHalfPi3 = 0x1.b839a252049c0p-104;
constexpr double kHalfPi4 = 0x1.114cf98e80420p-156;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// (-1)^j / (2j+1)! and (-1)^j / (2j)! as double-doubles; enough terms for
// 2^-110 relative accuracy on |r| <= pi/4 (a little beyond, for a k chosen
// one off at a quadrant boundary).
constexpr DoubleDouble kSinTerms[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr DoubleDouble kCosTerms[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

template <int Count>
DoubleDouble horner(const DoubleDouble (&terms)[Count], DoubleDouble r2)
{
    DoubleDouble p = terms[Count - 1];
    for (int j = Count - 2; j >= 0; --j)
        p = add(terms[j], mul(p, r2));
    return p;
}

DoubleDouble sinOfReduced(DoubleDouble r)
{
    return mul(r, horner(kSinTerms, mul(r, r)));
}

DoubleDouble cosOfReduced(DoubleDouble r)
{
    return horner(kCosTerms, mul(r, r));
}

struct Reduced {
    DoubleDouble r;  // x - quadrant * pi/2, |r| about pi/4 at most
    int quadrant;    // 0 to 3
};

Reduced reduce(double x)
{
    int k = static_cast<int>(x * kTwoOverPi + 0.5);
    double kd = k;
    // x and k*pi/2 lie within a factor of two of each other, so this
    // subtraction is exact (Sterbenz); the later pieces go in as double-doubles.
    DoubleDouble r = twoSum(x - kd * kHalfPi1, -kd * kHalfPi2);
    r = add(r, {-kd * kHalfPi3, 0.0});
    r = add(r, {-kd * kHalfPi4, 0.0});
    return {r, k & 3};
}

}  // namespace

double exactSin(double x)
{
    Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return sinOfReduced(red.r).hi;
    case 1: return cosOfReduced(red.r).hi;
    case 2: return -sinOfReduced(red.r).hi;
    default: return -cosOfReduced(red.r).hi;
    }
}

double exactCos(double x)
{
    Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0: return cosOfReduced(red.r).hi;
    case 1: return -sinOfReduced(red.r).hi;
    case 2: return -cosOfReduced(red.r).hi;
    default: return sinOfReduced(red.r).hi;
    }
}
