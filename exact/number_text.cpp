/*
 * Converts text to the nearest double, and doubles and integers to printf-style text, working on
 * integers and on the bits of a double. For reading, textToDouble tries a hexadecimal, a decimal
 * and a named reader in that order; both numeric ones end in roundToDouble, which gets an integer,
 * a power of two and a sticky flag for whatever was cut off, and makes the single rounding
 * decision. For writing, formatFixed splits a value into a whole part and a scaled fraction, both
 * BigUnsigned, and rounds once. formatText walks the format, parses each conversion into a
 * Conversion and sends the result through a Sink, which goes on counting when the buffer is full.
 * Nothing is kept between calls.
 */
#include "number_text.h"

#include "big_unsigned.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;

// A fixed set of characters, so the answer does not depend on a locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value 0 to 15 of a hexadecimal digit, or -1 for any other character; the terminator gives -1
// too, which is what ends the readers' loops.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text starts with word, ignoring case.
bool startsWith(const char* text, const char* word)
{
    // Only text is folded, so word has to be given in lower case. A text that ends early fails
    // here, because its terminator differs from the next letter of word.
    for (; *word != '\0'; text++, word++) {
        if (lower(*text) != *word)
            return false;
    }
    return true;
}

// (mantissa + a little when sticky) * 2^exponent, rounded to the nearest
// double, ties to even; subnormals and overflow to infinity included.
double roundToDouble(std::uint64_t mantissa, int exponent, bool sticky, bool negative)
{
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    // Zero has no leading one, and __builtin_clzll is undefined for it.
    if (mantissa == 0)
        return std::bit_cast<double>(sign);
    // Leading one to bit 63.
    const int lead = __builtin_clzll(mantissa);
    mantissa <<= lead;
    // The exponent makes up for the shift, so the value is unchanged: 5 * 2^0 has 61 leading zeros
    // and becomes (5 * 2^61) * 2^-61, giving binade 2, as 4 <= 5 < 8.
    exponent -= lead;
    const int binade = exponent + 63;  // the value lies in [2^binade, 2^(binade+1))
    if (binade > 1023)
        return std::bit_cast<double>(sign | 0x7ff0000000000000);
    // Bits the double keeps: 53, fewer below the normal range.
    const int kept = binade >= -1022 ? 53 : 53 - (-1022 - binade);
    // Below 2^-1075, half the smallest subnormal, everything rounds to zero. With kept == 0 the
    // value lies in [2^-1075, 2^-1074) and may still round up to that subnormal, so it goes on.
    if (kept < 0)
        return std::bit_cast<double>(sign);
    const int dropped = 64 - kept;
    // For kept == 0 the shift would be by 64, the full width of the type, which is undefined.
    std::uint64_t result = kept == 0 ? 0 : mantissa >> dropped;
    // The first dropped bit is worth half a unit of the result, and rest tells whether anything
    // lies below it. Half without rest is an exact tie, which goes up only from an odd result.
    const bool half = (mantissa >> (dropped - 1) & 1) != 0;
    const bool rest = sticky || (dropped >= 2 && (mantissa & ((std::uint64_t{1} << (dropped - 1)) - 1)) != 0);
    if (half && (rest || (result & 1) != 0))
        result++;
    if (binade < -1022) {
        // A subnormal's bits are its mantissa; rounding up into the normal
        // range carries into the exponent field by itself.
        return std::bit_cast<double>(sign | result);
    }
    int biased = binade + 1023;
    // Rounding up 53 one bits gives 2^53, one bit too long; halving it loses nothing and moves the
    // value to the next binade.
    if (result >> 53 != 0) {
        result >>= 1;
        biased++;
    }
    // The check on binade above came before rounding; a value just under 2^1024 can still be
    // carried over the top here.
    if (biased >= 0x7ff)
        return std::bit_cast<double>(sign | 0x7ff0000000000000);
    return std::bit_cast<double>(sign | static_cast<std::uint64_t>(biased) << 52 | (result & kFractionMask));
}

// A decimal exponent's digits, saturated far beyond any double's range.
const char* readExponent(const char* p, long& exponent)
{
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long value = 0;
    for (; isDigit(*p); p++) {
        // Digits past the limit are still consumed, so the returned pointer is behind the whole
        // exponent. The value stays at or below 999999999, which fits a 32-bit long.
        if (value < 100000000)
            value = value * 10 + (*p - '0');
    }
    exponent = negative ? -value : value;
    return p;
}

// After "0x": hexadecimal digits with an optional point, then an optional
// binary exponent. Returns nullptr when no hexadecimal digit follows.
const char* readHexadecimal(const char* p, bool negative, double& value)
{
    std::uint64_t mantissa = 0;
    long exponent = 0;
    bool sticky = false;
    bool anyDigit = false;
    bool afterPoint = false;
    for (;; p++) {
        if (*p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        const int digit = hexValue(*p);
        if (digit < 0)
            break;
        anyDigit = true;
        // The top four bits are free, so another digit fits. Once they are not, at least 61
        // significant bits are held, more than the 53 a double keeps and its rounding bit, so
        // later digits matter only as sticky. A digit left out before the point still multiplies
        // the value by 16, hence the exponent step.
        if (mantissa >> 60 == 0) {
            mantissa = mantissa << 4 | static_cast<unsigned>(digit);
            if (afterPoint)
                exponent -= 4;
        } else {
            sticky = sticky || digit != 0;
            if (!afterPoint)
                exponent += 4;
        }
    }
    if (!anyDigit)
        return nullptr;
    // The exponent counts only when a digit follows the letter and its optional sign; otherwise
    // the number ends in front of the letter, so "0x1p+" reads as 1 and stops at the p.
    if ((*p == 'p' || *p == 'P') && (isDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && isDigit(p[2])))) {
        long binary = 0;
        p = readExponent(p + 1, binary);
        exponent += binary;
    }
    // The clamp makes the cast to int exact. The result is the same, as a 64-bit mantissa at
    // either limit is already far into overflow or zero.
    if (exponent > 100000)
        exponent = 100000;
    if (exponent < -100000)
        exponent = -100000;
    value = roundToDouble(mantissa, static_cast<int>(exponent), sticky, negative);
    return p;
}

// The nearest double to digits * 10^exponent.
double decimalToDouble(const BigUnsigned& digits, int digitCount, long exponent, bool negative)
{
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    // The value is below 10^(digitCount + exponent), so here it is at most 10^-327, less than half
    // the smallest subnormal. Together with the next test this also bounds the powers of ten built
    // below, however large the written exponent was.
    if (digits.isZero() || digitCount + exponent < -326)
        return std::bit_cast<double>(sign);
    // The first digit is not zero, so the value is at least 10^(digitCount + exponent - 1), here
    // 10^310 or more, beyond the largest double.
    if (digitCount + exponent > 310)
        return std::bit_cast<double>(sign | 0x7ff0000000000000);

    if (exponent >= 0) {
        BigUnsigned whole = digits;
        whole.multiplyByPowerOfTen(static_cast<int>(exponent));
        const int length = whole.bitLength();
        if (length <= 64)
            return roundToDouble(whole.bitsFrom(0), 0, false, negative);
        // The top 64 bits carry the rounding, and the bits under them only need to be known as
        // zero or not.
        return roundToDouble(whole.bitsFrom(length - 64), length - 64, whole.anyBitBelow(length - 64), negative);
    }

    // digits / 10^-exponent: scale so that the quotient has 63 or 64 bits,
    // then divide bit by bit; the remainder says whether anything is left.
    BigUnsigned numerator = digits;
    BigUnsigned denominator(1);
    denominator.multiplyByPowerOfTen(static_cast<int>(-exponent));
    // With D bits in the denominator the scaled numerator gets D + 63, which puts the quotient
    // between 2^62 and 2^64. For "0.5", 5 / 10 has lengths 3 and 4, so shift is 64, the quotient
    // is 5 * 2^64 / 10 = 2^63, and 2^63 * 2^-64 gives 0.5.
    const int shift = denominator.bitLength() - numerator.bitLength() + 63;
    if (shift > 0)
        numerator.shiftLeft(shift);
    else
        denominator.shiftLeft(-shift);
    // numerator / denominator now lies in (2^62, 2^64): find its 64 bits.
    denominator.shiftLeft(63);
    std::uint64_t quotient = 0;
    // Schoolbook division in base two: the denominator starts at 2^63 times its size and is halved
    // each round, and wherever it fits it is taken off and its bit set. What stays in numerator is
    // the remainder.
    for (int bit = 63; bit >= 0; bit--) {
        if (compare(numerator, denominator) >= 0) {
            numerator.subtract(denominator);
            quotient |= std::uint64_t{1} << bit;
        }
        denominator.shiftRight(1);
    }
    return roundToDouble(quotient, -shift, !numerator.isZero(), negative);
}

// Decimal digits with an optional point and exponent. Returns nullptr when
// there is no digit.
const char* readDecimal(const char* p, bool negative, double& value)
{
    // Every halfway point between two doubles has at most 767 significant
    // digits; a digit 1 in place of all digits beyond 800 lies on the same
    // side of each of them as the digits it stands for.
    constexpr int kMaxDigits = 800;
    BigUnsigned digits;
    int kept = 0;
    long exponent = 0;
    bool anyDigit = false;
    bool afterPoint = false;
    bool dropped = false;
    for (;; p++) {
        if (*p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!isDigit(*p))
            break;
        anyDigit = true;
        const int digit = *p - '0';
        // Leading zeros do not use up the digit limit, but after the point each still moves the
        // scale: "0.05" ends as digits 5 with exponent -2.
        if (kept == 0 && digit == 0) {
            if (afterPoint)
                exponent--;
        } else if (kept < kMaxDigits) {
            digits.multiplyAdd(10, static_cast<std::uint32_t>(digit));
            kept++;
            if (afterPoint)
                exponent--;
        } else {
            // Digits beyond the limit leave only a mark that one of them was not zero; before the
            // point each still counts as a factor of ten.
            dropped = dropped || digit != 0;
            if (!afterPoint)
                exponent++;
        }
    }
    if (!anyDigit)
        return nullptr;
    // As with the binary exponent, "1e" and "1e+" end in front of the e.
    if ((*p == 'e' || *p == 'E') && (isDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && isDigit(p[2])))) {
        long written = 0;
        p = readExponent(p + 1, written);
        exponent += written;
    }
    if (dropped) {
        digits.multiplyAdd(10, 1);
        kept++;
        exponent--;
    }
    value = decimalToDouble(digits, kept, exponent, negative);
    return p;
}

bool isNanChar(char c)
{
    return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
}

// The payload of "nan(chars)": chars read as an unsigned integer in base 0
// (decimal, 0 octal, 0x hexadecimal), taken only when that reads all of
// them; saturates at 2^64 - 1 as strtoull does.
bool nanPayload(const char* from, const char* to, std::uint64_t& payload)
{
    int base = 10;
    const char* p = from;
    if (p < to && *p == '0') {
        base = 8;
        // "0x" sets base 16 only with a hexadecimal digit behind it; otherwise the base stays 8,
        // the x is no digit there and the payload is refused.
        if (p + 1 < to && lower(p[1]) == 'x' && p + 2 < to && hexValue(p[2]) >= 0) {
            base = 16;
            p += 2;
        }
    }
    if (p == to)
        return false;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; p < to; p++) {
        const int digit = hexValue(*p);
        if (digit < 0 || digit >= base)
            return false;
        const std::uint64_t next = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tests whether value * base + digit would pass 2^64 - 1 without computing it, since next
        // has already wrapped by then. The loop runs on after an overflow because a later bad
        // character must still refuse the whole payload.
        if (value > (~std::uint64_t{0} - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            overflow = true;
        value = next;
    }
    payload = overflow ? ~std::uint64_t{0} : value;
    return true;
}

const char* readNamed(const char* p, bool negative, double& value)
{
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    if (startsWith(p, "inf")) {
        value = std::bit_cast<double>(sign | 0x7ff0000000000000);
        // The longer word is tried as well, so "infinit" consumes three characters and "infinity"
        // eight.
        return p + (startsWith(p, "infinity") ? 8 : 3);
    }
    if (startsWith(p, "nan")) {
        std::uint64_t bits = 0x7ff8000000000000;
        p += 3;
        if (*p == '(') {
            const char* close = p + 1;
            while (isNanChar(*close))
                close++;
            // Without the closing parenthesis the number ends right after "nan". With it the
            // characters are consumed even when they are no valid payload, and the plain quiet NaN
            // stands.
            if (*close == ')') {
                std::uint64_t payload = 0;
                if (nanPayload(p + 1, close, payload) && (payload & 0x0007ffffffffffff) != 0)
                    bits |= payload & 0x0007ffffffffffff;
                p = close + 1;
            }
        }
        value = std::bit_cast<double>(sign | bits);
        return p;
    }
    return nullptr;
}

// Decimal digits of v, at least minDigits of them (zeros in front).
char* putDecimal(char* out, BigUnsigned v, int minDigits)
{
    char reversed[kFixedTextMax];
    int count = 0;
    while (!v.isZero()) {
        // Each division takes off the lowest nine digits, which are stored last digit first. The
        // largest double has 309 digits, so 35 groups or 315 characters, which fit in reversed.
        std::uint32_t group = v.divideBy(1000000000u);
        for (int i = 0; i < 9; i++) {
            reversed[count++] = static_cast<char>('0' + group % 10);
            group /= 10;
        }
    }
    // The last group is always written with nine digits, so its leading zeros go before minDigits
    // puts back those that are wanted; a zero value arrives here with no digits at all.
    while (count > 0 && reversed[count - 1] == '0')
        count--;
    while (count < minDigits)
        reversed[count++] = '0';
    while (count > 0)
        *out++ = reversed[--count];
    return out;
}

}  // namespace

double textToDouble(const char* text, const char** end)
{
    const char* p = text;
    while (isSpace(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    double value = 0.0;
    const char* stop = nullptr;
    // When no hexadecimal digit follows, the readers below start again at the 0: "0xg" gives 0
    // with the end at the x.
    if (*p == '0' && lower(p[1]) == 'x')
        stop = readHexadecimal(p + 2, negative, value);
    if (stop == nullptr)
        stop = readDecimal(p, negative, value);
    if (stop == nullptr)
        stop = readNamed(p, negative, value);
    // The end goes back to the start of the text, in front of any space or sign already skipped,
    // and that is how a caller tells "no number" from a real 0.
    if (stop == nullptr) {
        value = 0.0;
        stop = text;
    }
    if (end != nullptr)
        *end = stop;
    return value;
}

std::size_t formatFixed(char* out, double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    char* at = out;
    if (bits >> 63 != 0)
        *at++ = '-';
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    const std::uint64_t fraction = bits & kFractionMask;
    if (biased == 0x7ff) {
        std::memcpy(at, fraction != 0 ? "nan" : "inf", 3);
        return static_cast<std::size_t>(at + 3 - out);
    }
    // Now the magnitude is exactly mantissa * 2^exponent. A subnormal has no implicit leading bit
    // and shares the exponent of the smallest normal numbers, hence 1 in place of 0.
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int exponent = (biased == 0 ? 1 : biased) - 1075;

    BigUnsigned whole;
    BigUnsigned part;  // the fraction times 10^decimals, rounded
    if (exponent >= 0) {
        whole = BigUnsigned(mantissa);
        whole.shiftLeft(exponent);
    } else {
        // The lowest k bits of the mantissa are the fraction. k can reach 1074, and shifting a
        // 64-bit value by 64 or more is undefined; from 53 on the whole part is zero anyway.
        const int k = -exponent;
        whole = BigUnsigned(k < 64 ? mantissa >> k : 0);
        part = BigUnsigned(k < 64 ? mantissa & ((std::uint64_t{1} << k) - 1) : mantissa);
        part.multiplyByPowerOfTen(decimals);
        // After the multiplication, bit k - 1 is worth half a unit of the last decimal. 0.125 with
        // two decimals gives 12.5: half is set, rest is not and 12 is even, so it prints 0.12,
        // while 0.375 gives 37.5 and prints 0.38.
        const bool half = part.bit(k - 1);
        const bool rest = part.anyBitBelow(k - 1);
        part.shiftRight(k);
        // Ties go to an even last digit: the fraction's, or with no
        // decimals the whole part's.
        const bool odd = decimals > 0 ? part.bit(0) : whole.bit(0);
        if (half && (rest || odd)) {
            part.multiplyAdd(1, 1);
            BigUnsigned limit(1);
            limit.multiplyByPowerOfTen(decimals);
            // A fraction rounded up to 10^decimals is a whole unit: 9.999 with two decimals makes
            // 100, which becomes 10 and 00. With no decimals the limit is 1, so every round-up
            // goes through here into the whole part.
            if (compare(part, limit) == 0) {
                part = BigUnsigned();
                whole.multiplyAdd(1, 1);
            }
        }
    }
    at = putDecimal(at, whole, 1);
    if (decimals > 0) {
        *at++ = '.';
        at = putDecimal(at, part, decimals);
    }
    return static_cast<std::size_t>(at - out);
}

namespace {

// The output of formatText: counts everything, stores what fits.
struct Sink {
    // Not read or written when capacity is 0 or 1, as put then stores nothing.
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    void put(char c)
    {
        // One place is held back for the terminator. Adding on the left matters: capacity - 1
        // would wrap to a huge number for a capacity of 0.
        if (length + 1 < capacity)
            out[length] = c;
        length++;
    }
    void put(const char* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count; i++)
            put(text[i]);
    }
    void pad(char c, long count)
    {
        // A count of zero or less writes nothing, so callers need not check whether the text is
        // already wider than the field.
        for (; count > 0; count--)
            put(c);
    }
};

struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    long width = 0;
    // Any negative value means "not given", which is also how a negative * argument behaves.
    long precision = -1;
    int longs = 0;   // l, ll (j, and z and t where size_t has 64 bits, count as ll)
    int narrow = 0;  // h, hh
};

// A converted number: sign or prefix, then digits, padded to the width.
void putNumber(Sink& sink, const Conversion& conversion, const char* prefix, const char* digits, std::size_t count,
               bool zeroAllowed)
{
    const std::size_t prefixLength = std::strlen(prefix);
    const long padding = conversion.width - static_cast<long>(prefixLength + count);
    // Spaces go in front of the sign and zeros behind it: -42 under %06d has a padding of 3 and
    // becomes -00042. Left alignment overrides the zero flag.
    if (!conversion.left && !(conversion.zero && zeroAllowed))
        sink.pad(' ', padding);
    sink.put(prefix, prefixLength);
    if (!conversion.left && conversion.zero && zeroAllowed)
        sink.pad('0', padding);
    sink.put(digits, count);
    if (conversion.left)
        sink.pad(' ', padding);
}

void putInteger(Sink& sink, const Conversion& conversion, std::uint64_t magnitude, bool negative, bool isSigned,
                int base, bool upper)
{
    char digits[64];
    char reversed[24];
    int count = 0;
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Zero yields no digit here; the default precision of 1 below supplies its "0".
    for (std::uint64_t v = magnitude; v != 0; v /= static_cast<unsigned>(base))
        reversed[count++] = symbols[v % static_cast<unsigned>(base)];
    // A precision is the least number of digits; precision 0 prints no
    // digit for 0.
    const long precision = conversion.precision < 0 ? 1 : (conversion.precision > 40 ? 40 : conversion.precision);
    int length = 0;
    for (long i = count; i < precision; i++)
        digits[length++] = '0';
    while (count > 0)
        digits[length++] = reversed[--count];
    const char* prefix =
        negative ? "-" : (isSigned && conversion.plus ? "+" : (isSigned && conversion.space ? " " : ""));
    // A given precision switches off zero padding, so %06.3d of 5 is three spaces and 005.
    putNumber(sink, conversion, prefix, digits, static_cast<std::size_t>(length), conversion.precision < 0);
}

void putFloat(Sink& sink, const Conversion& conversion, double value, bool upper)
{
    char text[kFixedTextMax];
    const std::size_t length =
        formatFixed(text, value, conversion.precision < 0 ? 6 : static_cast<int>(conversion.precision));
    // Only "inf" and "nan" contain letters, so this changes nothing in a finite number.
    for (std::size_t i = 0; upper && i < length; i++)
        text[i] = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    const std::size_t count = negative ? length - 1 : length;
    // "inf" and "nan" are padded with spaces even under the zero flag.
    const bool finite = digits[0] >= '0' && digits[0] <= '9';
    const char* prefix = negative ? "-" : (conversion.plus ? "+" : (conversion.space ? " " : ""));
    putNumber(sink, conversion, prefix, digits, count, finite);
}

// Flags, field width, precision and length modifiers of a conversion, from
// just after its '%'; p is left at the conversion's letter.
Conversion readConversion(const char*& p, va_list& args)
{
    Conversion conversion;
    for (;; p++) {
        if (*p == '-')
            conversion.left = true;
        else if (*p == '+')
            conversion.plus = true;
        else if (*p == ' ')
            conversion.space = true;
        else if (*p == '0')
            conversion.zero = true;
        else
            break;
    }
    if (*p == '*') {
        // args is a reference, so what is taken here moves the caller's list on; width, precision
        // and value must be fetched in this order, the order in which they were passed.
        conversion.width = va_arg(args, int);
        if (conversion.width < 0) {
            conversion.left = true;
            conversion.width = -conversion.width;
        }
        p++;
    } else {
        for (; isDigit(*p); p++)
            conversion.width = conversion.width < 100000 ? conversion.width * 10 + (*p - '0') : conversion.width;
    }
    if (*p == '.') {
        p++;
        conversion.precision = 0;
        if (*p == '*') {
            conversion.precision = va_arg(args, int);
            p++;
        } else {
            for (; isDigit(*p); p++)
                conversion.precision =
                    conversion.precision < 100000 ? conversion.precision * 10 + (*p - '0') : conversion.precision;
        }
    }
    for (;; p++) {
        if (*p == 'l')
            conversion.longs++;
        else if (*p == 'j')
            conversion.longs = 2;
        else if (*p == 'z' || *p == 't')
            conversion.longs = sizeof(std::size_t) == 8 ? 2 : 1;
        else if (*p == 'h')
            conversion.narrow++;
        else
            break;
    }
    return conversion;
}

// %d and %i.
void putSigned(Sink& sink, const Conversion& conversion, va_list& args)
{
    std::int64_t v = conversion.longs >= 2   ? va_arg(args, long long)
                     : conversion.longs == 1 ? va_arg(args, long)
                                             : va_arg(args, int);
    // Types narrower than int arrive promoted to int, so the value is cut back here: 300 under
    // %hhd prints 44.
    if (conversion.longs == 0 && conversion.narrow > 0)
        v = conversion.narrow == 1 ? static_cast<short>(v) : static_cast<signed char>(v);
    // Negating in unsigned arithmetic also covers the most negative value, whose magnitude 2^63
    // does not fit the signed type.
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    putInteger(sink, conversion, magnitude, v < 0, true, 10, false);
}

// %u, %x and %X.
void putUnsigned(Sink& sink, const Conversion& conversion, char letter, va_list& args)
{
    std::uint64_t v = conversion.longs >= 2   ? va_arg(args, unsigned long long)
                      : conversion.longs == 1 ? va_arg(args, unsigned long)
                                              : va_arg(args, unsigned int);
    if (conversion.longs == 0 && conversion.narrow > 0)
        v = conversion.narrow == 1 ? static_cast<unsigned short>(v) : static_cast<unsigned char>(v);
    putInteger(sink, conversion, v, false, false, letter == 'u' ? 10 : 16, letter == 'X');
}

// %s: at most `precision` characters of the string.
void putString(Sink& sink, const Conversion& conversion, const char* s)
{
    if (s == nullptr)
        s = "(null)";
    std::size_t count = 0;
    while (s[count] != '\0' && (conversion.precision < 0 || count < static_cast<std::size_t>(conversion.precision)))
        count++;
    putNumber(sink, conversion, "", s, count, false);
}

}  // namespace

int formatText(char* out, std::size_t capacity, const char* format, va_list args)
{
    Sink sink{out, capacity};
    va_list rest;
    // The helpers take va_list by reference. Where va_list is an array type the parameter args is
    // really a pointer and could not be bound to that, whereas this local copy can.
    va_copy(rest, args);
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            sink.put(*p);
            continue;
        }
        const char* start = p++;
        const Conversion conversion = readConversion(p, rest);
        switch (*p) {
        case 'd':
        case 'i':
            putSigned(sink, conversion, rest);
            break;
        case 'u':
        case 'x':
        case 'X':
            putUnsigned(sink, conversion, *p, rest);
            break;
        case 'c': {
            // The character is written with a count of 1, so a zero character is put out like any
            // other.
            const char c = static_cast<char>(va_arg(rest, int));
            putNumber(sink, conversion, "", &c, 1, false);
            break;
        }
        case 's':
            putString(sink, conversion, va_arg(rest, const char*));
            break;
        case 'f':
        case 'F':
            putFloat(sink, conversion, va_arg(rest, double), *p == 'F');
            break;
        case '%':
            sink.put('%');
            break;
        default:
            // Not a conversion this run time knows: the text as it stands.
            sink.put(start, static_cast<std::size_t>(p - start + (*p != '\0' ? 1 : 0)));
            // The format ended inside a conversion. Stepping back lets the loop's p++ land on the
            // terminator again instead of running past it.
            if (*p == '\0')
                p--;
            break;
        }
    }
    va_end(rest);
    // The terminator follows the text if it fitted, and otherwise takes the last place of the
    // buffer, the one Sink::put leaves free.
    if (capacity > 0)
        out[sink.length < capacity ? sink.length : capacity - 1] = '\0';
    return static_cast<int>(sink.length);
}
