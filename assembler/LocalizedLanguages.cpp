// The language table and its "locl" section.
//
// Section layout (little-endian): header, 7 bytes: u16 non-empty buckets, u8 bucket bits,
// u32 languages; one {u16 bucket, u32 first} record per non-empty bucket, ascending; per
// language, in language order, {u32 name (dictionary index), u32 next}.
#include "assembler/LocalizedLanguages.h"

#include <string>

#include "assembler/LittleEndian.h"
#include "assembler/SectionReader.h"
#include "core/ZirkApplication.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

// The language table itself; each language's index has a section of its own under LanguageTag or,
// in old files, kFirstLanguageTag.
constexpr uint32_t kLanguagesTag = TaggedFile::Tag("locl");
constexpr uint32_t kFirstLanguageTag = 0;
constexpr uint32_t kFirstVersionWithAllLanguages = 0x10008;

// Header 2 + 1 + 4 = 7 bytes, with no reserved word unlike the index header; a language record is
// 4 + 4 = 8.
constexpr int kHeaderSize = 7;
constexpr int kBucketRecordSize = 6;
constexpr int kLanguageRecordSize = 8;
constexpr int32_t kMaxBucketBits = 32;
constexpr int64_t kMaxBucketCount = 0x1FFFFFFF;
constexpr uint32_t kMaxLanguages = 0x07FFFFFF;

}  // namespace

// file may be null while a program is built; when set, FindLanguage loads each language's index
// from it on first use.
LocalizedLanguages::LocalizedLanguages(ZirkApplication* application, Dictionary* dictionary,
                                       TaggedFile* file, int32_t bucket_bits, int32_t capacity)
    : chains_(bucket_bits),
      capacity_(capacity),
      application_(application),
      dictionary_(dictionary),
      file_(file) {
    languages_.reserve(static_cast<size_t>(capacity_));
}

// Each language gets a new LocalizedIndex bound to the new dictionary: a copy of the loaded one,
// else one read from the other's file, else an empty one. Numbers, names and chain links keep
// their positions, so the copied chains_ still fit; the other table's unloaded indexes stay
// unloaded.
LocalizedLanguages::LocalizedLanguages(ZirkApplication* application, Dictionary* dictionary,
                                       LocalizedLanguages& other)
    : chains_(other.chains_),
      capacity_(other.capacity_),
      application_(application),
      dictionary_(dictionary),
      file_(nullptr) {
    for (int32_t number = 0; number < other.Count(); ++number) {
        Language& source = other.languages_[static_cast<size_t>(number)];
        LocalizedIndex* index = nullptr;
        if (source.index != nullptr) {
            index = new LocalizedIndex(dictionary, *source.index);
        } else {
            // Made empty first so the language still has an index when there is no file or the
            // read fails.
            index = new LocalizedIndex(dictionary, number, LocalizedIndex::kBucketBits,
                                       LocalizedIndex::kGrowth);
            if (other.file_ != nullptr) {
                uint32_t tag = LanguageTag(number);
                // Read into a local so a failed read never reaches the copy; it is then copied
                // across, as LocalizedIndex has no ordinary copy constructor.
                LocalizedIndex loaded(dictionary, number, LocalizedIndex::kBucketBits,
                                      LocalizedIndex::kGrowth);
                if (loaded.Read(*other.file_, tag)) {
                    delete index;
                    index = new LocalizedIndex(dictionary, loaded);
                }
            }
        }
        languages_.push_back(Language{source.name, index});
    }
}

LocalizedLanguages::~LocalizedLanguages() { Clear(); }

// Deletes every owned index; the destructor and Read call it before the table is dropped or
// replaced.
void LocalizedLanguages::Clear() {
    for (Language& language : languages_) delete language.index;
    languages_.clear();
}

// 'L' (0x4C) is the low byte, 'X' (0x58) the next, and the low 16 bits of the number fill the
// upper half: number 3 gives 0x0003584C.
uint32_t LocalizedLanguages::LanguageTag(int32_t number) {
    return uint32_t{'L'} | uint32_t{'X'} << 8 | (static_cast<uint32_t>(number) & 0xFFFF) << 16;
}

// Text source for the chains: a language number to its name's text.
const char* LocalizedLanguages::NameText(int32_t number, int32_t* length) const {
    return dictionary_->Get(languages_[static_cast<size_t>(number)].name, length);
}

int32_t LocalizedLanguages::FindNumber(const char* text, int32_t length) const {
    return chains_.Find(text, length, [this](int32_t n, int32_t* l) { return NameText(n, l); });
}

int32_t LocalizedLanguages::AddLanguage(int32_t name) {
    int32_t length = 0;
    const char* text = dictionary_->Get(name, &length);
    if (text == nullptr) return -1;
    // E.g. with 8 languages and capacity_ 8, the ninth raises capacity_ to 16.
    if (Count() == capacity_) {
        // The counted capacity steps by kGrowth; the vector itself grows geometrically (a
        // reserve of each step would copy it once per step).
        capacity_ += kGrowth;
    }
    int32_t number = Count();
    // A language added here gets an empty index at once, so FindLanguage never loads it from the
    // file.
    languages_.push_back(
        Language{name, new LocalizedIndex(dictionary_, number, LocalizedIndex::kBucketBits,
                                          LocalizedIndex::kGrowth)});
    chains_.Link(text, length, [this](int32_t n, int32_t* l) { return NameText(n, l); });
    return number;
}

// The language is resolved by its name's text, so two name indexes with the same text reach one
// language. A language read from the file whose index FindLanguage has not loaded yet has no index
// here, and the entry is refused with -1.
int32_t LocalizedLanguages::AddEntry(int32_t language_name, int32_t key, int32_t chain_head) {
    int32_t length = 0;
    const char* text = dictionary_->Get(language_name, &length);
    if (text == nullptr) return -1;
    int32_t number = FindNumber(text, length);
    if (number < 0) number = AddLanguage(language_name);
    Language* language = LanguageAt(number);
    if (language == nullptr || language->index == nullptr) return -1;
    return language->index->Add(key, chain_head);
}

int32_t LocalizedLanguages::AddLocalized(const char* language, int32_t language_length,
                                         const char* key, int32_t key_length, int32_t chain_head) {
    // Both texts become dictionary indexes, which AddEntry resolves back to texts.
    int32_t language_name = dictionary_->Add(language, language_length);
    int32_t key_name = dictionary_->Add(key, key_length);
    return AddEntry(language_name, key_name, chain_head);
}

LocalizedLanguages::Language* LocalizedLanguages::FindLanguage(const char* text, int32_t length) {
    int32_t number = FindNumber(text, length);
    if (number < 0) return nullptr;
    Language* language = LanguageAt(number);
    // Without a file a null index is returned as is; with one, the index is read once and then
    // kept.
    if (language->index != nullptr || file_ == nullptr) return language;
    uint32_t tag = LanguageTag(number);
    LocalizedIndex* index = new LocalizedIndex(dictionary_, number, LocalizedIndex::kBucketBits,
                                               LocalizedIndex::kGrowth);
    bool loaded = index->Read(*file_, tag);
    // The file is deactivated after each load attempt, whether it succeeds or not.
    file_->Deactivate();
    // The language stays unloaded with the index's error kept, so a later call tries the read
    // again.
    if (!loaded) {
        error_ = index->Error();
        delete index;
        return nullptr;
    }
    language->index = index;
    return language;
}

// An unknown language is added with an empty index, so this lookup gives null but the language
// exists from then on.
const LocalizedIndex::Entry* LocalizedLanguages::LookupInLanguage(int32_t language_name,
                                                                  int32_t key) {
    int32_t length = 0;
    const char* text = dictionary_->Get(language_name, &length);
    if (text == nullptr) return nullptr;
    Language* language = FindLanguage(text, length);
    if (language == nullptr) {
        if (FindNumber(text, length) >= 0) return nullptr;  // known, but its index is unreadable
        language = LanguageAt(AddLanguage(language_name));
        if (language == nullptr) return nullptr;
    }
    return language->index != nullptr ? language->index->Find(key) : nullptr;
}

// The language is searched again only when the change counter differs from the one last seen; its
// number comes from its address in languages_, and a failed search caches -1 until the counter
// moves.
int32_t LocalizedLanguages::CachedLanguage(const String& name, int32_t changes,
                                           int32_t& cached_changes, int32_t& cached) {
    if (changes != cached_changes) {
        Language* language = FindLanguage(name.Text(), name.Length());
        cached = language != nullptr ? static_cast<int32_t>(language - languages_.data()) : -1;
        cached_changes = changes;
    }
    return cached;
}

// Current and default languages are cached separately, each with its own counter pair; a key
// missing from the current language is looked up in the default one even when the current language
// exists.
const LocalizedIndex::Entry* LocalizedLanguages::Lookup(int32_t key) {
    Language* current = LanguageAt(CachedLanguage(
        application_->Language(), application_->LanguageChanges(), current_changes_, current_));
    if (current != nullptr && current->index != nullptr) {
        const LocalizedIndex::Entry* entry = current->index->Find(key);
        if (entry != nullptr) return entry;
    }
    Language* fallback = LanguageAt(CachedLanguage(application_->DefaultLanguage(),
                                                   application_->DefaultLanguageChanges(),
                                                   default_changes_, default_));
    if (fallback == nullptr || fallback->index == nullptr) return nullptr;
    return fallback->index->Find(key);
}

// A language whose index was never loaded has none and is skipped. Below
// kFirstVersionWithAllLanguages only language 0 is written, under the zero tag: e.g. 3 languages
// give one index section.
bool LocalizedLanguages::Write(TaggedFile& file, uint32_t version) {
    std::string bytes;
    chains_.PutHeaderStart(bytes);
    PutU32(bytes, static_cast<uint32_t>(Count()));
    chains_.PutBuckets(bytes);
    for (int32_t number = 0; number < Count(); ++number) {
        PutU32(bytes, static_cast<uint32_t>(languages_[static_cast<size_t>(number)].name));
        PutU32(bytes, static_cast<uint32_t>(chains_.Next(number)));
    }
    file.BeginSection(kLanguagesTag);
    if (file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size())) {
        // A short write of "locl" leaves the section without EndSection and stops before any index
        // is written.
        error_ = file.Error();
        return false;
    }
    file.EndSection();
    bool every_language = version >= kFirstVersionWithAllLanguages;
    for (int32_t number = 0; number < Count(); ++number) {
        if (!every_language && number > 0) break;
        LocalizedIndex* index = languages_[static_cast<size_t>(number)].index;
        if (index == nullptr) continue;
        uint32_t tag = LanguageTag(number);
        if (!index->Write(file, every_language ? tag : kFirstLanguageTag)) {
            error_ = index->Error();
            return false;
        }
    }
    return true;
}

// Nothing is replaced until every check passes; then the old indexes are deleted, the languages
// come back with null indexes for FindLanguage to load, and both cached languages and their
// counters return to their constructed values.
bool LocalizedLanguages::Read() {
    if (file_ == nullptr || !file_->SeekSection(kLanguagesTag, nullptr)) {
        error_ = file_ != nullptr ? file_->Error() : String("Invalid section");
        return false;
    }
    SectionReader reader(*file_);
    std::string bytes;
    auto short_read = [&]() {
        error_ = file_->Error();
        if (error_.Length() == 0) error_.Assign("Unexpected end of file");
        return false;
    };
    auto fail = [&](const char* message) {
        error_.Assign(message);
        return false;
    };
    if (!reader.Take(kHeaderSize, bytes)) return short_read();
    const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data());
    // Read as signed, as in the index header: e.g. 0xFFFF becomes -1 and is rejected.
    int32_t bucket_entries = static_cast<int16_t>(GetU16(header));
    int32_t bucket_bits = static_cast<int8_t>(header[2]);
    uint32_t count = GetU32(header + 3);
    if (bucket_bits < 0 || bucket_bits > kMaxBucketBits) {
        return fail("localized_language_header.bucket_bits out of range");
    }
    if ((int64_t{1} << (bucket_bits % 32)) > kMaxBucketCount) {
        return fail("read_bucket_size out of range");
    }
    if (count > kMaxLanguages) return fail("localized_language_header.index_count out of range");
    if (bucket_entries < 0) return fail("localized_language_header.bucket_entries out of range");
    std::string buckets;
    if (!reader.Take(int64_t{bucket_entries} * kBucketRecordSize, buckets)) return short_read();
    if (!HashChains::BucketsInRange(bucket_bits, bucket_entries, buckets)) {
        return fail("localized_language_bucket.index out of range");
    }
    if (!reader.Take(int64_t{count} * kLanguageRecordSize, bytes)) return short_read();
    std::vector<Language> languages(count);
    std::vector<int32_t> next(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kLanguageRecordSize;
        languages[i] = Language{static_cast<int32_t>(GetU32(record)), nullptr};
        next[i] = static_cast<int32_t>(GetU32(record + 4));
        int32_t length = 0;
        // Every name must have a text, since languages are found by comparing name texts.
        if (dictionary_->Get(languages[i].name, &length) == nullptr) {
            return fail("localized_language.name out of range");
        }
    }
    // A local HashChains keeps a bad bucket or link from touching chains_ or languages_.
    HashChains chains(0);
    const char* message = chains.Load(bucket_bits, bucket_entries, buckets, next,
                                      "localized_language_bucket.index out of range",
                                      "localized_language.next out of range");
    if (message != nullptr) return fail(message);
    Clear();
    chains_ = std::move(chains);
    languages_ = std::move(languages);
    capacity_ = static_cast<int32_t>(count);
    current_ = default_ = -1;
    current_changes_ = default_changes_ = 0;
    file_->ResetSection();
    return true;
}
