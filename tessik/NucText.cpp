/*
 * Converts between numbers and text and copies text into fixed buffers, without consulting the
 * process locale for the decimal point. The readers skip leading white space, write the result
 * only on success and report where they stopped, so a caller can go on from there. The formatters
 * build on std::to_chars.
 */
#include "NucText.h"

#include "VelotraNumberText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tessik {

void CopyText(char* dest, size_t size, const char* src)
{
    if (!dest || size == 0) return;
    if (!src) {
        dest[0] = 0;
        return;
    }
    size_t n = 0;
    while (n + 1 < size && src[n]) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = 0;
}

bool ReadInt(const char* text, int* out, const char** end)
{
    // Set first, so that a failed read leaves the end at the start of the text.
    if (end) *end = text;
    if (!text) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        // Checking after each digit keeps v far from overflow. The bound is one above INT_MAX so
        // that -2147483648 still reads; the same digits without a minus are refused below.
        if (v > (long long)INT_MAX + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    if (out) *out = int(v);
    if (end) *end = p;
    return true;
}

bool ReadDouble(const char* text, double* out, const char** end)
{
    if (end) *end = text;
    if (!text) return false;
    // As strtod in the C locale: white space first, and no number holds any.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* run = p;
    while (*run && *run != ' ' && !(*run >= '\t' && *run <= '\r')) ++run;
    double v = 0.0;
    const char* e = velotra::readDouble(p, run, &v);
    if (e == p) return false;
    if (out) *out = v;
    if (end) *end = e;
    return true;
}

std::string FormatDouble(double v)
{
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back to the same value.
    // For 99.9885 that is "9.99885e+01"; the code below pads the mantissa to "9.998850" and the
    // exponent to "001".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    size_t epos = s.find('e');
    std::string mant = s.substr(0, epos);
    std::string expo = s.substr(epos + 1);
    size_t dot = mant.find('.');
    size_t decimals = dot == std::string::npos ? 0 : mant.size() - dot - 1;
    if (dot == std::string::npos) mant += '.';
    while (decimals < 6) {
        mant += '0';
        ++decimals;
    }
    char sign = '+';
    size_t d = 0;
    if (!expo.empty() && (expo[0] == '+' || expo[0] == '-')) {
        sign = expo[0];
        d = 1;
    }
    std::string digits = expo.substr(d);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return mant + 'e' + sign + digits;
}

std::string FormatInt(int v)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace tessik
