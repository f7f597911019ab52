/*
 * Turns raw bytes and numbers into text that a terminal, an XML reader or a person can take.
 * utf8_next is the decoder under both terminal_safe and xml_escaped: it moves the index on by at
 * least one byte whatever it meets, which is what ends their loops. terminal_safe copies the good
 * sequences straight from its input, while xml_escaped encodes each code point anew through
 * utf8_append. base64 and count_text work on their own, and nothing here keeps state between
 * calls.
 */
#include "lib/text.h"

unsigned utf8_next(const std::string& utf8, std::size_t& i)
{
    // Indexed by the count of bytes after the lead: C0 AF decodes to 0x2F, below least[1], and is
    // refused as an overlong form.
    static constexpr unsigned least[] = {0, 0x80, 0x800, 0x10000};  // shortest form per length
    auto byte = [&utf8](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    unsigned lead = byte(i);
    // -1 marks a byte that cannot lead: a continuation byte (0x80 to 0xBF) or 0xF8 and above.
    int extra = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
    // The second test catches a sequence cut off by the end of the string, before any byte past it
    // is read.
    if (extra < 0 || utf8.size() - i <= static_cast<std::size_t>(extra)) {
        i++;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes.
    unsigned code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int j = 1; j <= extra; j++) {
        unsigned next = byte(i + static_cast<std::size_t>(j));
        if ((next & 0xC0) != 0x80) {
            // Only the lead is given up, so the byte that broke the sequence is decoded afresh: E2
            // 41 yields U+FFFD, then "A".
            i++;
            return 0xFFFD;
        }
        code = code << 6 | (next & 0x3F);
    }
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        i++;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

std::string terminal_safe(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t from = i;
        unsigned code = utf8_next(bytes, i);
        // A real U+FFFD in the input takes three bytes, so a length of one tells a malformed byte
        // from it.
        bool malformed = code == 0xFFFD && i - from == 1;
        if (malformed || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            for (std::size_t j = from; j < i; j++) {
                auto b = static_cast<unsigned char>(bytes[j]);
                out += {'\\', 'x', hex[b >> 4], hex[b & 0xF]};
            }
        } else if (code == '\\') {
            // Doubled so that a typed "\x1B" cannot be confused with an escaped control byte.
            out += "\\\\";
        } else {
            out.append(bytes, from, i - from);
        }
    }
    return out;
}

std::string xml_escaped(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned code = utf8_next(bytes, i);
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // XML 1.0 allows tab, line feed and carriage return of the controls, and no U+FFFE or U+FFFF
            if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF)
                code = 0xFFFD;
            utf8_append(out, code);
        }
    }
    return out;
}

void utf8_append(std::string& out, unsigned code)
{
    auto put = [&out](unsigned byte) { out.push_back(static_cast<char>(byte)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
        put(0xC0 | code >> 6);
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | code >> 12);
        put(0x80 | (code >> 6 & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | code >> 18);
        put(0x80 | (code >> 12 & 0x3F));
        put(0x80 | (code >> 6 & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

std::string base64(const std::uint8_t* data, std::size_t size)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // three bytes aaaaaabb bbbbcccc ccdddddd as four 6-bit digits
        unsigned group = static_cast<unsigned>(data[i]) << 16;
        if (i + 1 < size)
            group |= static_cast<unsigned>(data[i + 1]) << 8;
        if (i + 2 < size)
            group |= data[i + 2];
        out += digits[group >> 18];
        out += digits[group >> 12 & 0x3F];
        // A digit with no input byte behind it becomes padding: the single byte 0x4D gives "TQ==".
        out += i + 1 < size ? digits[group >> 6 & 0x3F] : '=';
        out += i + 2 < size ? digits[group & 0x3F] : '=';
    }
    return out;
}

std::string count_text(std::uint64_t n)
{
    std::string digits = std::to_string(n), text;
    for (std::size_t i = 0; i < digits.size(); i++) {
        // A comma goes in where a multiple of three digits remains; i > 0 keeps "123456" from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}
