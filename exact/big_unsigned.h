// A non-negative integer of up to kLimbs 32-bit limbs, for exact decimal
// conversion: what the DOS program's text-to-number and number-to-text
// conversions need and nothing more. No allocation; a value that would
// outgrow the capacity is a caller's error (the callers bound their sizes).
#pragma once

#include <cstdint>

class BigUnsigned {
public:
    // 3968 bits: the largest value text-to-double forms is 10^1127 * 2^63
    // (about 3807 bits), with a limb to spare for a shift.
    static constexpr int kLimbs = 124;

    BigUnsigned() = default;
    explicit BigUnsigned(std::uint64_t v)
    {
        limb_[0] = static_cast<std::uint32_t>(v);
        limb_[1] = static_cast<std::uint32_t>(v >> 32);
        used_ = limb_[1] != 0 ? 2 : (limb_[0] != 0 ? 1 : 0);
    }

    bool isZero() const { return used_ == 0; }

    // Number of significant bits (0 for zero).
    int bitLength() const
    {
        if (used_ == 0)
            return 0;
        return 32 * (used_ - 1) + (32 - __builtin_clz(limb_[used_ - 1]));
    }

    bool bit(int position) const
    {
        const int index = position / 32;
        return position >= 0 && index < used_ && (limb_[index] >> (position % 32) & 1) != 0;
    }

    // Whether any bit below `position` is set.
    bool anyBitBelow(int position) const
    {
        for (int i = 0; i < used_ && 32 * i < position; i++) {
            const int bits = position - 32 * i;
            const std::uint32_t mask = bits >= 32 ? 0xffffffffu : (std::uint32_t{1} << bits) - 1;
            if ((limb_[i] & mask) != 0)
                return true;
        }
        return false;
    }

    // The 64 bits from `position` upward.
    std::uint64_t bitsFrom(int position) const
    {
        std::uint64_t v = 0;
        for (int b = 63; b >= 0; b--)
            v = v << 1 | (bit(position + b) ? 1 : 0);
        return v;
    }

    void multiplyAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (int i = 0; i < used_; i++) {
            carry += static_cast<std::uint64_t>(limb_[i]) * factor;
            limb_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0 && used_ < kLimbs)
            limb_[used_++] = static_cast<std::uint32_t>(carry);
    }

    void multiplyByPowerOfTen(int exponent)
    {
        for (; exponent >= 9; exponent -= 9)
            multiplyAdd(1000000000u, 0);
        static constexpr std::uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        multiplyAdd(kSmall[exponent], 0);
    }

    void shiftLeft(int bits)
    {
        if (used_ == 0 || bits == 0)
            return;
        const int limbs = bits / 32;
        const int rest = bits % 32;
        int newUsed = used_ + limbs + 1;
        if (newUsed > kLimbs)
            newUsed = kLimbs;
        for (int i = newUsed - 1; i >= 0; i--) {
            const int from = i - limbs;
            std::uint32_t v = from >= 0 && from < used_ ? limb_[from] << rest : 0;
            if (rest != 0 && from - 1 >= 0 && from - 1 < used_)
                v |= limb_[from - 1] >> (32 - rest);
            limb_[i] = v;
        }
        used_ = newUsed;
        trim();
    }

    void shiftRight(int bits)
    {
        const int limbs = bits / 32;
        const int rest = bits % 32;
        for (int i = 0; i < used_; i++) {
            const int from = i + limbs;
            std::uint32_t v = from < used_ ? limb_[from] >> rest : 0;
            if (rest != 0 && from + 1 < used_)
                v |= limb_[from + 1] << (32 - rest);
            limb_[i] = v;
        }
        trim();
    }

    // Divides by a small divisor and returns the remainder.
    std::uint32_t divideBy(std::uint32_t divisor)
    {
        std::uint64_t remainder = 0;
        for (int i = used_ - 1; i >= 0; i--) {
            const std::uint64_t current = remainder << 32 | limb_[i];
            limb_[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    friend int compare(const BigUnsigned& a, const BigUnsigned& b)
    {
        if (a.used_ != b.used_)
            return a.used_ < b.used_ ? -1 : 1;
        for (int i = a.used_ - 1; i >= 0; i--) {
            if (a.limb_[i] != b.limb_[i])
                return a.limb_[i] < b.limb_[i] ? -1 : 1;
        }
        return 0;
    }

    // *this -= other, for *this >= other.
    void subtract(const BigUnsigned& other)
    {
        std::uint64_t borrow = 0;
        for (int i = 0; i < used_; i++) {
            const std::uint64_t d =
                static_cast<std::uint64_t>(limb_[i]) - (i < other.used_ ? other.limb_[i] : 0) - borrow;
            limb_[i] = static_cast<std::uint32_t>(d);
            borrow = (d >> 63) & 1;
        }
        trim();
    }

private:
    void trim()
    {
        while (used_ > 0 && limb_[used_ - 1] == 0)
            used_--;
    }

    std::uint32_t limb_[kLimbs] = {};
    int used_ = 0;
};
