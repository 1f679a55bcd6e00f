#include "builtins/ZKBCrypto/DerivationWork.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "builtins/ZKBCrypto/CryptoState.h"

namespace {

// OpenSSL refuses structures nested deeper than 30 in one piece of DER, and reads DER out of
// octet strings at most three deep in a PKCS#12 bundle; deeper parts are not looked at. Each
// byte is read at most about kNestingLimit x kOctetStringLimit times.
constexpr int kNestingLimit = 32;
constexpr int kOctetStringLimit = 8;

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kObject = 0x06;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kConstructedOctetString = 0x24;

// Object identifiers (their DER contents) of the derivations, and of the families whose
// parameters are (salt, iterations).
constexpr std::string_view kPbkdf2("\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0C", 9);
constexpr std::string_view kScrypt("\x2B\x06\x01\x04\x01\xDA\x47\x04\x0B", 9);
constexpr std::string_view kPkcs5("\x2A\x86\x48\x86\xF7\x0D\x01\x05", 8);          // .n
constexpr std::string_view kPkcs12Pbe("\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01", 9);  // .n

struct Element {
    unsigned char tag;  // the first byte: class, constructed bit and low tag number
    bool constructed;
    const unsigned char* content;
    size_t length;  // for an indefinite length, up to and without the end-of-contents marker
};

uint64_t Saturated(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t SaturatedProduct(uint64_t a, uint64_t b) {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// A non-negative INTEGER's value, UINT64_MAX above that; a negative one is 0 (refused by
// OpenSSL).
uint64_t IntegerValue(const Element& e) {
    if (e.length == 0 || (e.content[0] & 0x80) != 0) return 0;
    size_t i = 0;
    while (i < e.length && e.content[i] == 0) i++;
    if (e.length - i > 8) return UINT64_MAX;
    uint64_t value = 0;
    for (; i < e.length; i++) value = value << 8 | e.content[i];
    return value;
}

class Scanner {
   public:
    uint64_t Work() const { return work_; }

    // Reads the elements of the bytes and looks into each, up to the first that is not DER or
    // BER: OpenSSL reads what comes first and may ignore what follows.
    void Scan(const unsigned char* data, size_t length, int depth, int octet_depth) {
        std::vector<Element> elements;
        Split(data, length, &elements, depth);
        for (const Element& e : elements) Visit(e, depth, octet_depth);
    }

   private:
    // Reads one element at data[*at]; false when it does not fit or is malformed.
    bool Next(const unsigned char* data, size_t length, size_t* at, Element* e, int depth) {
        size_t p = *at;
        if (p >= length) return false;
        e->tag = data[p++];
        e->constructed = (e->tag & 0x20) != 0;
        if ((e->tag & 0x1F) == 0x1F) {
            while (p < length && (data[p] & 0x80) != 0) p++;
            if (p++ >= length) return false;
        }
        if (p >= length) return false;
        unsigned char first = data[p++];
        if (first == 0x80) {
            // Indefinite: the contents are elements up to an end-of-contents marker.
            if (!e->constructed || depth >= kNestingLimit) return false;
            size_t end = p;
            Element inner;
            while (end + 1 < length && !(data[end] == 0 && data[end + 1] == 0)) {
                if (!Next(data, length, &end, &inner, depth + 1)) return false;
            }
            if (end + 1 >= length) return false;
            e->content = data + p;
            e->length = end - p;
            *at = end + 2;
            return true;
        }
        size_t size = first;
        if (first > 0x80) {
            int count = first & 0x7F;
            if (count > 8) return false;
            size = 0;
            for (int i = 0; i < count; i++) {
                if (p >= length || size > (SIZE_MAX >> 8)) return false;
                size = size << 8 | data[p++];
            }
        }
        if (size > length - p) return false;
        e->content = data + p;
        e->length = size;
        *at = p + size;
        return true;
    }

    // The elements of the bytes up to the first malformed one; false when there is one.
    bool Split(const unsigned char* data, size_t length, std::vector<Element>* elements,
               int depth) {
        size_t at = 0;
        Element e;
        while (at < length) {
            if (!Next(data, length, &at, &e, depth)) return false;
            elements->push_back(e);
        }
        return true;
    }

    std::vector<Element> Children(const Element& e, int depth) {
        std::vector<Element> children;
        if (e.constructed) Split(e.content, e.length, &children, depth + 1);
        return children;
    }

    // The contents of a constructed octet string: its pieces, joined.
    bool Join(const Element& e, int depth, std::vector<unsigned char>* out) {
        if (!e.constructed) {
            out->insert(out->end(), e.content, e.content + e.length);
            return true;
        }
        if (depth >= kNestingLimit) return false;
        std::vector<Element> pieces;
        if (!Split(e.content, e.length, &pieces, depth + 1)) return false;
        for (const Element& piece : pieces) {
            if (!Join(piece, depth + 1, out)) return false;
        }
        return true;
    }

    void Visit(const Element& e, int depth, int octet_depth) {
        if (depth >= kNestingLimit) return;
        if (e.constructed) {
            std::vector<Element> children = Children(e, depth);
            Count(children, depth);
            if (e.tag == kConstructedOctetString && octet_depth < kOctetStringLimit) {
                std::vector<unsigned char> joined;
                if (Join(e, depth, &joined)) {
                    Scan(joined.data(), joined.size(), depth + 1, octet_depth + 1);
                }
                return;
            }
            for (const Element& child : children) Visit(child, depth + 1, octet_depth);
            return;
        }
        // Octet strings (also implicitly tagged ones) may hold DER that OpenSSL reads in turn.
        bool may_hold_der = e.tag == kOctetString || (e.tag & 0xC0) == 0x80;
        if (may_hold_der && e.length >= 2 && octet_depth < kOctetStringLimit) {
            Scan(e.content, e.length, depth + 1, octet_depth + 1);
        }
    }

    // Adds the work of an algorithm identifier (an object and its parameters) or of PKCS#12
    // MAC data (a digest, a salt and the iterations).
    void Count(const std::vector<Element>& children, int depth) {
        if (children.size() >= 2 && children[0].tag == kObject && children[1].tag == kSequence) {
            std::string_view object(reinterpret_cast<const char*>(children[0].content),
                                    children[0].length);
            std::vector<Element> parameters = Children(children[1], depth + 1);
            bool salt_and_iterations =
                object == kPbkdf2 ||
                (object.size() == kPkcs5.size() + 1 && object.substr(0, kPkcs5.size()) == kPkcs5) ||
                (object.size() == kPkcs12Pbe.size() + 1 &&
                 object.substr(0, kPkcs12Pbe.size()) == kPkcs12Pbe);
            if (salt_and_iterations && parameters.size() >= 2 && parameters[1].tag == kInteger) {
                work_ = Saturated(work_, IntegerValue(parameters[1]));
            } else if (object == kScrypt && parameters.size() >= 4) {
                uint64_t cost = 1;
                for (int i = 1; i <= 3; i++) {
                    if (parameters[i].tag != kInteger) return;
                    cost = SaturatedProduct(cost, IntegerValue(parameters[i]));
                }
                work_ = Saturated(work_, cost);
            }
            return;
        }
        if (children.size() == 3 && children[0].tag == kSequence &&
            children[1].tag == kOctetString && children[2].tag == kInteger) {
            std::vector<Element> digest = Children(children[0], depth + 1);
            if (digest.size() == 2 && digest[0].tag == kSequence && digest[1].tag == kOctetString) {
                work_ = Saturated(work_, IntegerValue(children[2]));
            }
        }
    }

    uint64_t work_ = 0;
};

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes the body of a PEM block as OpenSSL does or beyond: header lines (with a ':') are
// skipped, blanks and control characters ignored, '=' ends a line's data and '-' the block's.
// False on any other character, on which OpenSSL fails too.
bool DecodePemBody(std::string_view body, std::vector<unsigned char>* out) {
    uint32_t bits = 0;
    int held = 0;
    while (!body.empty()) {
        size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (line.find(':') != std::string_view::npos) continue;
        for (char c : line) {
            if (static_cast<unsigned char>(c) <= ' ') continue;
            if (c == '-') return true;
            if (c == '=') break;
            int value = Base64Value(c);
            if (value < 0) return false;
            bits = bits << 6 | static_cast<uint32_t>(value);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out->push_back(static_cast<unsigned char>(bits >> held));
            }
        }
    }
    return true;
}

}  // namespace

uint64_t DerDerivationWork(const unsigned char* data, size_t length) {
    Scanner scanner;
    scanner.Scan(data, length, 0, 0);
    return scanner.Work();
}

uint64_t PemDerivationWork(const char* text, size_t length) {
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kEnd = "-----END ";
    std::string_view rest(text, length);
    uint64_t work = 0;
    for (;;) {
        size_t begin = rest.find(kBegin);
        if (begin == std::string_view::npos) return work;
        size_t body = rest.find('\n', begin);
        if (body == std::string_view::npos) return work;
        size_t end = rest.find(kEnd, body);
        if (end == std::string_view::npos) return work;
        std::vector<unsigned char> der;
        if (DecodePemBody(rest.substr(body + 1, end - body - 1), &der)) {
            work = Saturated(work, DerDerivationWork(der.data(), der.size()));
        }
        rest = rest.substr(end + kEnd.size());
    }
}

bool DerivationWithinLimit(zkProgram program, uint64_t work) {
    if (work <= kDerivationWorkLimit) return true;
    CryptoReport(program, "The key derivation asks for more than %llu iterations",
                 static_cast<unsigned long long>(kDerivationWorkLimit));
    return false;
}
