// AnchorIndex: the anchors it chooses. Texts that share an anchor share a chain, which every
// occurrence of the anchor in the compacted buffer walks, so texts that differ somewhere must
// get anchors of their own; otherwise compaction time grows with the square of their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "values/AnchorIndex.h"
#include "values/PendingText.h"

namespace {

// The most texts that got the same anchor, by its bytes.
size_t LongestChain(const std::vector<std::string>& strings) {
    std::vector<PendingText> texts;
    std::vector<int32_t> ids;
    for (const std::string& text : strings) {
        ids.push_back(int32_t(texts.size()));
        texts.push_back(PendingText{0, reinterpret_cast<const uint8_t*>(text.data()),
                                    int32_t(text.size()), 0, PendingText::kPending, -1});
    }
    AnchorIndex index(16);
    index.Prepare(texts, ids);
    std::map<std::string, size_t> texts_per_anchor;
    size_t longest = 0;
    for (size_t i = 0; i < strings.size(); i++) {
        size_t& count = texts_per_anchor[strings[i].substr(size_t(texts[i].anchor), 16)];
        longest = std::max(longest, ++count);
    }
    return longest;
}

TEST(AnchorIndex, TextsThatDifferGetAnchorsOfTheirOwn) {
    const std::string half(300, 'm');
    const struct {
        const char* name;
        std::string (*make)(int i, const std::string& half);
    } cases[] = {
        // The generated calls of items: a start and an end per item, so that the texts of one
        // kind come at every other number.
        {"item calls",
         [](int i, const std::string&) {
             return std::string(i % 2 ? "component_end" : "component_start") + "(l.settings,'item" +
                    std::to_string(i / 2) + "','eur')";
         }},
        // A number in the middle of long texts, between the evenly spread first choices.
        {"long names", [](int i, const std::string& m) { return m + std::to_string(i) + m; }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> strings;
        for (int i = 0; i < 4000; i++) strings.push_back(c.make(i, half));
        // The start and end calls of one item may share one.
        EXPECT_LE(LongestChain(strings), 4u) << c.name;
    }
}

}  // namespace
