// Two paths. The fast one reduces x = 2^e * m with a table entry c near m,
// so that log(x) = e*log(2) + log(c) + log1p(m/c - 1) with |m/c - 1| below
// 2^-7, and sums that in double-double arithmetic to about 2^-66. When the
// result lies so close to a rounding boundary between two doubles that
// this cannot decide, the fixed-point path works it out again with 256
// bits (a few times in a thousand arguments).
#include "exact_log10.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;

// x = 2^exponent * m, m in [2^-1/2 or so, 2^1/2), and the table index of m.
struct Reduced {
    int exponent;
    std::uint64_t mBits;  // m as the bits of a double
    int index;
};

// For a positive, finite, non-zero x.
Reduced reduce(double x)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int exponent = static_cast<int>(bits >> 52) - 1023;
    std::uint64_t fraction = bits & kFractionMask;
    if ((bits >> 52) == 0) {
        // Subnormal: shift the leading one up into the implicit place.
        const int shift = std::countl_zero(fraction) - 11;
        fraction = (fraction << shift) & kFractionMask;
        exponent = -1022 - shift;
    }
    const int index = static_cast<int>(fraction >> 45);
    // From just below the square root of 2 on, m/2 and e + 1: the terms of
    // the sum then never cancel each other.
    if (index >= 53)
        return {exponent + 1, (std::uint64_t{0x3fe} << 52) | fraction, index};
    return {exponent, (std::uint64_t{0x3ff} << 52) | fraction, index};
}

// 1/c rounded to 10 significant bits, and log(c) = -log(1/c) as a
// double-double. The first and the last entry, where m lies next to 1,
// have c = 1 exactly, so that log1p carries the whole of a small result.
struct ReductionEntry {
    double invC;
    double logCHi;
    double logCLo;
};

// index j: the top 7 fraction bits of the mantissa in [1, 2)
constexpr ReductionEntry kReduction[128] = {
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
    {0x1.fa00000000000p-1, 0x1.82448a388a2aap-7, 0x1.04b16137f09a0p-62},
    {0x1.f600000000000p-1, 0x1.432a925980cc1p-6, -0x1.8cdaf39004192p-60},
    {0x1.f280000000000p-1, 0x1.b5cc258b718e6p-6, 0x1.1b8afbfe81965p-62},
    {0x1.ee80000000000p-1, 0x1.1ce5a62bc353ap-5, -0x1.c39390333b61cp-59},
    {0x1.eb00000000000p-1, 0x1.5715c4c03ceefp-5, -0x1.bbf88ec501b56p-61},
    {0x1.e780000000000p-1, 0x1.91b073efd7314p-5, 0x1.d60449ab527bfp-61},
    {0x1.e380000000000p-1, 0x1.d52ed6405d86fp-5, 0x1.16aeb2214c8c0p-59},
    {0x1.e000000000000p-1, 0x1.08598b59e3a07p-4, -0x1.dd7009902bf32p-58},
    {0x1.dc80000000000p-1, 0x1.26536c3d8c369p-4, 0x1.d604be2dd16f0p-58},
    {0x1.d900000000000p-1, 0x1.4485e03dbdfadp-4, 0x1.1ba349aadbc6ep-58},
    {0x1.d600000000000p-1, 0x1.5e95a4d9791cbp-4, 0x1.f38745c5c450ap-58},
    {0x1.d280000000000p-1, 0x1.7d33687c293c9p-4, -0x1.cf063e63e7075p-58},
    {0x1.cf00000000000p-1, 0x1.9c0c32d4d2548p-4, 0x1.fb0be3ccc1532p-59},
    {0x1.cc00000000000p-1, 0x1.b6ac88dad5b1cp-4, -0x1.0057eed1ca59fp-59},
    {0x1.c880000000000p-1, 0x1.d5f55659210e2p-4, 0x1.ce60c2a34a8fbp-59},
    {0x1.c580000000000p-1, 0x1.f0f70cdd992e3p-4, 0x1.f6c272c1dca71p-60},
    {0x1.c280000000000p-1, 0x1.06135354d4b18p-3, 0x1.18a0d03ba5397p-58},
    {0x1.bf80000000000p-1, 0x1.13c2605c398c3p-3, -0x1.fdd94f6508b88p-57},
    {0x1.bc80000000000p-1, 0x1.2188fd9807263p-3, -0x1.e7f50c701268fp-60},
    {0x1.b980000000000p-1, 0x1.2f677cbbc0a96p-3, -0x1.9fbd3e17e5527p-57},
    {0x1.b680000000000p-1, 0x1.3d5e3126bc27fp-3, 0x1.97c284b6258aap-57},
    {0x1.b380000000000p-1, 0x1.4b6d6fefe22a4p-3, 0x1.767ab73ca8d5ep-57},
    {0x1.b080000000000p-1, 0x1.59958ff1d52f1p-3, 0x1.f4d12c6bf5a87p-57},
    {0x1.ad80000000000p-1, 0x1.67d6e9d785771p-3, -0x1.10614e0da5fb8p-57},
    {0x1.ab00000000000p-1, 0x1.73cb9074fd14dp-3, -0x1.521a000b4cf01p-57},
    {0x1.a800000000000p-1, 0x1.823c16551a3c2p-3, -0x1.1232ce70be781p-57},
    {0x1.a580000000000p-1, 0x1.8e588ebac2dbfp-3, -0x1.46a9a5dd7ff12p-57},
    {0x1.a300000000000p-1, 0x1.9a8778debaa38p-3, 0x1.f47dfd871f87fp-57},
    {0x1.a000000000000p-1, 0x1.a93ed3c8ad9e3p-3, 0x1.bcafa9de97203p-57},
    {0x1.9d80000000000p-1, 0x1.b5971a213acdbp-3, -0x1.e2f8aadc42f8fp-57},
    {0x1.9b00000000000p-1, 0x1.c2028ab17f9b4p-3, 0x1.f11aa3853a5f1p-57},
    {0x1.9880000000000p-1, 0x1.ce816157f1988p-3, -0x1.5744132a297b0p-58},
    {0x1.9600000000000p-1, 0x1.db13db0d48940p-3, 0x1.aa11d49f96cb9p-58},
    {0x1.9380000000000p-1, 0x1.e7ba35eb77e2ap-3, 0x1.11dc86c9b7564p-59},
    {0x1.9100000000000p-1, 0x1.f474b134df229p-3, -0x1.27c77ded76aadp-58},
    {0x1.8e80000000000p-1, 0x1.00a1c6adda473p-2, 0x1.8d688b9e17a8ap-56},
    {0x1.8c00000000000p-1, 0x1.07138604d5862p-2, 0x1.cdb16ed4e9138p-56},
    {0x1.8980000000000p-1, 0x1.0d8fb813eb1efp-2, -0x1.cdde2b0172bd5p-56},
    {0x1.8780000000000p-1, 0x1.12c77cd00713bp-2, 0x1.4a4508fbcba26p-57},
    {0x1.8500000000000p-1, 0x1.1956d3b9bc2fap-2, 0x1.7b9d68d50a15dp-56},
    {0x1.8280000000000p-1, 0x1.1ff0fe7cf47a7p-2, 0x1.5b513ff0c1450p-56},
    {0x1.8080000000000p-1, 0x1.25410494e56c7p-2, 0x1.7ac0ef77f252ap-56},
    {0x1.7e00000000000p-1, 0x1.2bef07cdc9354p-2, -0x1.82dad7fd86088p-56},
    {0x1.7c00000000000p-1, 0x1.314f1e1d35ce4p-2, -0x1.3d69909e5c3dcp-56},
    {0x1.7980000000000p-1, 0x1.3811728564cb2p-2, -0x1.e493a0702b236p-57},
    {0x1.7780000000000p-1, 0x1.3d81fb5946dbap-2, 0x1.c1eab1642e36dp-56},
    {0x1.7580000000000p-1, 0x1.42f9f3ff62642p-2, -0x1.bbf082ccabbaep-56},
    {0x1.7380000000000p-1, 0x1.487970e958770p-2, 0x1.b8465cf25f4c6p-56},
    {0x1.7100000000000p-1, 0x1.4f637ebba9810p-2, -0x1.58cb3124b9245p-56},
    {0x1.6f00000000000p-1, 0x1.54f431b7be1a9p-2, -0x1.aacfdbbdab914p-56},
    {0x1.6d00000000000p-1, 0x1.5a8cadbbedfa1p-2, -0x1.e6c2bdfb3e037p-58},
    {0x1.6b00000000000p-1, 0x1.602d08af091ecp-2, -0x1.6e8920c09b73fp-58},
    {0x1.6900000000000p+0, -0x1.5ff3070a793d4p-2, 0x1.bc60efafc6f6ep-57},
    {0x1.6700000000000p+0, -0x1.5a42ab0f4cfe2p-2, 0x1.8ebcb7dee9a3dp-56},
    {0x1.6500000000000p+0, -0x1.548a2c3add263p-2, 0x1.819cf7e308ddbp-57},
    {0x1.6300000000000p+0, -0x1.4ec973260026ap-2, 0x1.42a87d977dc5ep-56},
    {0x1.6180000000000p+0, -0x1.4a7373cecf997p-2, -0x1.cb140cabb6bdbp-56},
    {0x1.5f80000000000p+0, -0x1.44a41b463c47cp-2, 0x1.d70c8309edcfcp-56},
    {0x1.5d80000000000p+0, -0x1.3ecc460ef5f50p-2, 0x1.4313e09807affp-58},
    {0x1.5b80000000000p+0, -0x1.38ebdb38ed321p-2, 0x1.3e8cc159afd10p-56},
    {0x1.5a00000000000p+0, -0x1.347dd9a987d55p-2, 0x1.4dd4c580919f8p-57},
    {0x1.5800000000000p+0, -0x1.2e8e2bae11d31p-2, 0x1.8f4cdb95ebdf9p-56},
    {0x1.5600000000000p+0, -0x1.2895a13de86a3p-2, -0x1.7ad24c13f040ep-56},
    {0x1.5480000000000p+0, -0x1.241558bfd1404p-2, 0x1.9bae06a5c872dp-65},
    {0x1.5280000000000p+0, -0x1.1e0d0c33716bep-2, -0x1.e55361a93fe61p-57},
    {0x1.5100000000000p+0, -0x1.1980d2dd4236fp-2, -0x1.9d3d1b0e4d147p-56},
    {0x1.4f00000000000p+0, -0x1.136870293a8b0p-2, -0x1.7b66298edd24ap-56},
    {0x1.4d80000000000p+0, -0x1.0ed005f657da4p-2, -0x1.c56bd2abfe82ap-56},
    {0x1.4c00000000000p+0, -0x1.0a324e27390e3p-2, -0x1.7dcfde8061c03p-56},
    {0x1.4a00000000000p+0, -0x1.0402594b4d041p-2, 0x1.28ec217a5022dp-57},
    {0x1.4880000000000p+0, -0x1.feb0233e607ccp-3, -0x1.6e32d5e8c707fp-57},
    {0x1.4700000000000p+0, -0x1.f550a564b7b37p-3, -0x1.c5f6dfd018c37p-61},
    {0x1.4500000000000p+0, -0x1.e8c0252aa5a60p-3, 0x1.6e03a39bfc89bp-59},
    {0x1.4380000000000p+0, -0x1.df46c0c722d2fp-3, -0x1.05616f20722e7p-57},
    {0x1.4200000000000p+0, -0x1.d5c216b4fbb91p-3, -0x1.6e443597e4d40p-57},
    {0x1.4080000000000p+0, -0x1.cc320c0176502p-3, -0x1.039a653793a85p-57},
    {0x1.3f00000000000p+0, -0x1.c2968558c18c1p-3, 0x1.73dee38a3fb6bp-57},
    {0x1.3d80000000000p+0, -0x1.b8ef670420c3bp-3, 0x1.999bd0ee3fe88p-57},
    {0x1.3c00000000000p+0, -0x1.af3c94e80bff3p-3, 0x1.398cff3641985p-58},
    {0x1.3a80000000000p+0, -0x1.a57df28244dcdp-3, 0x1.b9af132a24e39p-59},
    {0x1.3900000000000p+0, -0x1.9bb362e7dfb83p-3, -0x1.575e31f003e0cp-57},
    {0x1.3780000000000p+0, -0x1.91dcc8c340bdep-3, -0x1.aaf77bfd17182p-58},
    {0x1.3600000000000p+0, -0x1.87fa06520c911p-3, 0x1.bf7fdbfa08d9ap-57},
    {0x1.3480000000000p+0, -0x1.7e0afd630c274p-3, 0x1.83e270efcc373p-58},
    {0x1.3300000000000p+0, -0x1.740f8f54037a5p-3, 0x1.b264062a84cdbp-58},
    {0x1.3180000000000p+0, -0x1.6a079d0f7aad2p-3, 0x1.eedcbac2a7f18p-62},
    {0x1.3000000000000p+0, -0x1.5ff3070a793d4p-3, 0x1.bc60efafc6f6ep-58},
    {0x1.2e80000000000p+0, -0x1.55d1ad4232d6fp-3, 0x1.ac8966e060839p-58},
    {0x1.2d80000000000p+0, -0x1.4f099f4a230b2p-3, -0x1.a0a02a1b24794p-61},
    {0x1.2c00000000000p+0, -0x1.44d2b6ccb7d1ep-3, -0x1.9f4f6543e1f88p-57},
    {0x1.2a80000000000p+0, -0x1.3a8eb2d31a376p-3, 0x1.220a8abf098f4p-60},
    {0x1.2900000000000p+0, -0x1.303d718e47fd3p-3, 0x1.6b9c7d96091fap-63},
    {0x1.2800000000000p+0, -0x1.29552f81ff523p-3, -0x1.301771c407dbfp-57},
    {0x1.2680000000000p+0, -0x1.1eed90e2dc2c3p-3, 0x1.4e47b44db8540p-57},
    {0x1.2500000000000p+0, -0x1.14785846742acp-3, -0x1.a28813e3a7f07p-57},
    {0x1.2400000000000p+0, -0x1.0d77e7cd08e59p-3, -0x1.9a5dc5e9030acp-57},
    {0x1.2280000000000p+0, -0x1.02ebb42bf3d4bp-3, 0x1.f4b9c01cb92c6p-59},
    {0x1.2180000000000p+0, -0x1.f7b79fec37ddfp-4, 0x1.87e897ed01783p-59},
    {0x1.2000000000000p+0, -0x1.e27076e2af2e6p-4, 0x1.61578001e0162p-60},
    {0x1.1f00000000000p+0, -0x1.d4313d66cb35dp-4, -0x1.790dd951d90fap-58},
    {0x1.1d80000000000p+0, -0x1.beba818146765p-4, 0x1.e2db7c7d5a130p-58},
    {0x1.1c80000000000p+0, -0x1.b05b49bee43fep-4, -0x1.160c7c252f298p-58},
    {0x1.1b00000000000p+0, -0x1.9ab42462033adp-4, 0x1.2099e1c184e8ep-59},
    {0x1.1a00000000000p+0, -0x1.8c345d6319b21p-4, 0x1.4a697ab3424a9p-61},
    {0x1.1880000000000p+0, -0x1.765bf23a6be13p-4, -0x1.0ff28ef6a592fp-58},
    {0x1.1780000000000p+0, -0x1.67bb0726ec0fcp-4, 0x1.b692c214ddbecp-58},
    {0x1.1680000000000p+0, -0x1.590cafdf01c28p-4, -0x1.3d5c8aaea76d2p-58},
    {0x1.1500000000000p+0, -0x1.42edcbea646f0p-4, -0x1.ddd4f935996c9p-59},
    {0x1.1400000000000p+0, -0x1.341d7961bd1d1p-4, 0x1.b599f227becbbp-58},
    {0x1.1300000000000p+0, -0x1.253f62f0a1417p-4, 0x1.c125963fc4cfdp-62},
    {0x1.1180000000000p+0, -0x1.0ed839b5526fep-4, -0x1.7256ea8988a68p-61},
    {0x1.1080000000000p+0, -0x1.ffae9119b9303p-5, -0x1.ba13162a9c446p-60},
    {0x1.0f80000000000p+0, -0x1.e19070c276016p-5, 0x1.19918a7a17dc1p-59},
    {0x1.0e80000000000p+0, -0x1.c355dd0921f2dp-5, 0x1.9b2a03e3be3a7p-60},
    {0x1.0d00000000000p+0, -0x1.95c830ec8e3ebp-5, -0x1.f5a0e80520bf2p-59},
    {0x1.0c00000000000p+0, -0x1.77458f632dcfcp-5, -0x1.18d3ca87b9296p-59},
    {0x1.0b00000000000p+0, -0x1.58a5bafc8e4d5p-5, 0x1.ce55c2b4e2b72p-59},
    {0x1.0a00000000000p+0, -0x1.39e87b9febd60p-5, 0x1.5bfa937f551bbp-59},
    {0x1.0900000000000p+0, -0x1.1b0d98923d980p-5, 0x1.e9ae889bac481p-60},
    {0x1.0780000000000p+0, -0x1.d91a66c543cc4p-6, 0x1.d34e608cbdaabp-62},
    {0x1.0680000000000p+0, -0x1.9ace7551cc514p-6, -0x1.3409c1df8167fp-60},
    {0x1.0580000000000p+0, -0x1.5c45a51b8d389p-6, 0x1.b10b6c3ec21b4p-60},
    {0x1.0480000000000p+0, -0x1.1d7f7eb9eebe7p-6, 0x1.d41fe63d2dbf9p-61},
    {0x1.0380000000000p+0, -0x1.bcf712c74384cp-7, 0x1.f6842688f499ap-62},
    {0x1.0280000000000p+0, -0x1.3e7295d25a7d9p-7, 0x1.ff29a11443a06p-65},
    {0x1.0180000000000p+0, -0x1.7ee11ebd82e94p-8, 0x1.61e96e2fc5d90p-62},
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
};

// log(2) with a head of 42 bits, so that e * kLn2Hi is exact for every
// exponent; 1/log(10) as a double-double.
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
constexpr DoubleDouble kInvLn10 = {0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};

// 1/k for the series of log1p from its cubic term on.
constexpr double kLog1pTail[] = {1.0 / 3,  -1.0 / 4, 1.0 / 5,   -1.0 / 6, 1.0 / 7,
                                 -1.0 / 8, 1.0 / 9,  -1.0 / 10, 1.0 / 11, -1.0 / 12};

// Fixed point with 256 fraction bits: limbs 0 to 7 the fraction, least
// significant first, limb 8 the integer part.
constexpr int kFractionLimbs = 8;
struct Fixed {
    std::uint32_t limb[kFractionLimbs + 1];
};

constexpr Fixed kLn2Fixed = {
    {0x8baafa2b, 0x8a0d175b, 0x7298b62d, 0x40f34326, 0x03f2f6af, 0xc9e3b398, 0xd1cf79ab, 0xb17217f7, 0}};
constexpr Fixed kInvLn10Fixed = {
    {0x7bc7529e, 0x1d1f96a2, 0x22e4d101, 0x1f71a301, 0xd699ee19, 0x9aadd557, 0x9b9438ca, 0x6f2dec54, 0}};

bool isZero(const Fixed& a)
{
    for (std::uint32_t l : a.limb) {
        if (l != 0)
            return false;
    }
    return true;
}

int compare(const Fixed& a, const Fixed& b)
{
    for (int i = kFractionLimbs; i >= 0; i--) {
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

Fixed plus(const Fixed& a, const Fixed& b)
{
    Fixed sum{};
    std::uint64_t carry = 0;
    for (int i = 0; i <= kFractionLimbs; i++) {
        carry += static_cast<std::uint64_t>(a.limb[i]) + b.limb[i];
        sum.limb[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    return sum;
}

// a - b for a >= b.
Fixed minus(const Fixed& a, const Fixed& b)
{
    Fixed difference{};
    std::uint64_t borrow = 0;
    for (int i = 0; i <= kFractionLimbs; i++) {
        const std::uint64_t d = static_cast<std::uint64_t>(a.limb[i]) - b.limb[i] - borrow;
        difference.limb[i] = static_cast<std::uint32_t>(d);
        borrow = (d >> 63) & 1;
    }
    return difference;
}

// The product, truncated to 256 fraction bits.
Fixed times(const Fixed& a, const Fixed& b)
{
    std::uint32_t wide[2 * (kFractionLimbs + 1)] = {};
    for (int i = 0; i <= kFractionLimbs; i++) {
        std::uint64_t carry = 0;
        for (int j = 0; j <= kFractionLimbs; j++) {
            carry += static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + wide[i + j];
            wide[i + j] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        wide[i + kFractionLimbs + 1] = static_cast<std::uint32_t>(carry);
    }
    Fixed product{};
    for (int i = 0; i <= kFractionLimbs; i++)
        product.limb[i] = wide[i + kFractionLimbs];
    return product;
}

Fixed times(const Fixed& a, std::uint32_t k)
{
    Fixed product{};
    std::uint64_t carry = 0;
    for (int i = 0; i <= kFractionLimbs; i++) {
        carry += static_cast<std::uint64_t>(a.limb[i]) * k;
        product.limb[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    return product;
}

Fixed dividedBy(const Fixed& a, std::uint32_t d)
{
    Fixed quotient{};
    std::uint64_t remainder = 0;
    for (int i = kFractionLimbs; i >= 0; i--) {
        const std::uint64_t current = remainder << 32 | a.limb[i];
        quotient.limb[i] = static_cast<std::uint32_t>(current / d);
        remainder = current % d;
    }
    return quotient;
}

// numerator / denominator for numerator < denominator < 2^62, truncated.
Fixed ratio(std::uint64_t numerator, std::uint64_t denominator)
{
    Fixed q{};
    std::uint64_t remainder = numerator;
    for (int bit = 32 * kFractionLimbs - 1; bit >= 0; bit--) {
        remainder <<= 1;
        if (remainder >= denominator) {
            remainder -= denominator;
            q.limb[bit / 32] |= std::uint32_t{1} << (bit % 32);
        }
    }
    return q;
}

bool bitAt(const Fixed& a, int position)
{
    return position >= 0 && (a.limb[position / 32] >> (position % 32) & 1) != 0;
}

// The nearest double to a non-zero fixed-point value with a sign.
double nearestDouble(const Fixed& a, bool negative)
{
    int top = 32 * (kFractionLimbs + 1) - 1;
    while (!bitAt(a, top))
        top--;
    std::uint64_t mantissa = 0;
    for (int p = top; p > top - 53; p--)
        mantissa = mantissa << 1 | (bitAt(a, p) ? 1 : 0);
    bool sticky = false;
    for (int p = top - 54; p >= 0 && !sticky; p--)
        sticky = bitAt(a, p);
    int exponent = top - 32 * kFractionLimbs;
    if (bitAt(a, top - 53) && (sticky || (mantissa & 1) != 0)) {
        mantissa++;
        if (mantissa >> 53 != 0) {
            mantissa >>= 1;
            exponent++;
        }
    }
    // log10 of a double is never below 2^-60 in magnitude unless it is 0,
    // nor above 2^9: always a normal double.
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    return std::bit_cast<double>(sign | static_cast<std::uint64_t>(exponent + 1023) << 52 | (mantissa & kFractionMask));
}

}  // namespace

namespace log10_detail {

DoubleDouble fastLog10(double x)
{
    const Reduced red = reduce(x);
    const ReductionEntry& entry = kReduction[red.index];

    // r = m/c - 1 = m * invC - 1, exactly: m's head of 43 bits and its tail
    // of 10 bits each multiply invC without rounding, and the head's product
    // lies so near 1 that subtracting 1 is exact.
    const double m = std::bit_cast<double>(red.mBits);
    const double mHead = std::bit_cast<double>(red.mBits & ~std::uint64_t{0x3ff});
    const double mTail = m - mHead;
    const DoubleDouble r = twoSum(mHead * entry.invC - 1.0, mTail * entry.invC);

    // log1p(r) = r - r^2/2 + r^3 * (1/3 - r/4 + ... - r^9/12); the cubic
    // tail is below 2^-22 of the result, so double precision does for it.
    double p = kLog1pTail[9];
    for (int k = 8; k >= 0; k--)
        p = p * r.hi + kLog1pTail[k];
    const double cube = (r.hi * r.hi) * r.hi;
    const double tail = cube * p;
    const DoubleDouble square = twoProd(r.hi, r.hi);
    const DoubleDouble minusHalfSquare = {-0.5 * square.hi, -0.5 * square.lo - r.hi * r.lo};
    const DoubleDouble log1p = add(add(r, minusHalfSquare), {tail, 0.0});

    const double e = red.exponent;
    const DoubleDouble eLn2 = twoSum(e * kLn2Hi, e * kLn2Lo);
    const DoubleDouble ln = add(add(eLn2, {entry.logCHi, entry.logCLo}), log1p);
    return mul(ln, kInvLn10);
}

double fixedPointLog10(double x)
{
    const Reduced red = reduce(x);
    // m = k / 2^53 with k below 2^54; log(m) = 2 atanh(s), s = (k - 2^53)/(k + 2^53).
    const std::uint64_t unit = std::uint64_t{1} << 53;
    const std::uint64_t mantissa = (std::uint64_t{1} << 52) | (red.mBits & kFractionMask);
    const std::uint64_t k = (red.mBits >> 52) == 0x3ff ? mantissa << 1 : mantissa;
    const bool mBelowOne = k < unit;
    const Fixed s = ratio(mBelowOne ? unit - k : k - unit, k + unit);

    // atanh(s) = s + s^3/3 + s^5/5 + ...; |s| < 0.18, so about 50 terms
    // before a term vanishes in 256 bits.
    const Fixed s2 = times(s, s);
    Fixed term = s;
    Fixed sum = s;
    for (std::uint32_t odd = 3; !isZero(term); odd += 2) {
        term = times(term, s2);
        sum = plus(sum, dividedBy(term, odd));
    }
    const Fixed logM = plus(sum, sum);

    const int e = red.exponent;
    const Fixed eLn2 = times(kLn2Fixed, static_cast<std::uint32_t>(e < 0 ? -e : e));
    const bool eNegative = e < 0;
    Fixed ln{};
    bool negative = false;
    if (eNegative == mBelowOne) {
        ln = plus(eLn2, logM);
        negative = eNegative;
    } else if (compare(eLn2, logM) >= 0) {
        ln = minus(eLn2, logM);
        negative = eNegative;
    } else {
        ln = minus(logM, eLn2);
        negative = mBelowOne;
    }
    if (isZero(ln))
        return 0.0;
    return nearestDouble(times(ln, kInvLn10Fixed), negative);
}

}  // namespace log10_detail

double exactLog10(double x)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    // Decided on the bits: an emulated FPU may compare NaN wrongly.
    if ((bits & ~(std::uint64_t{1} << 63)) == 0)
        return -HUGE_VAL;
    if (bits >> 63 != 0)
        return std::bit_cast<double>(0x7ff8000000000000);  // log of a negative number or of -NaN
    if ((bits >> 52) == 0x7ff)
        return x;  // +infinity, or NaN
    const DoubleDouble y = log10_detail::fastLog10(x);
    // The rounding decides itself when both ends of the error bound round
    // to the same double; the bound is 16 times the analysed error.
    const double bound = std::fabs(y.hi) * 0x1p-62;
    const double low = y.hi + (y.lo - bound);
    const double high = y.hi + (y.lo + bound);
    if (low == high)
        return low;
    return log10_detail::fixedPointLog10(x);
}
