// The library manager unloads what it loaded when it is destroyed: kinds 0 to 3 first, then the
// rest, each group in load order, and each library once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ExternalLibraryManager.h"

namespace {

std::vector<std::string> unloaded;

class FakeLibrary : public ExternalLibrary {
   public:
    FakeLibrary(const char* name, int kind) : ExternalLibrary(name, kind) {}
    ~FakeLibrary() override { unloaded.push_back(Name().Text()); }
    int Load(const char*) override { return 1; }
    void* GetSymbol(const char*) override { return nullptr; }
};

class FakeManager : public ExternalLibraryManager {
   public:
    ExternalLibrary* CreateLibrary(const char* name, int kind) override {
        return new FakeLibrary(name, kind);
    }
};

TEST(ExternalLibraryManager, UnloadsEarlyKindsFirstEachInLoadOrder) {
    unloaded.clear();
    {
        FakeManager manager;
        const struct {
            const char* name;
            int kind;
        } loads[] = {{"late1", 7}, {"early1", 0}, {"late2", -1}, {"early2", 3}, {"late3", 4}};
        for (const auto& load : loads) ASSERT_NE(manager.Get(load.name, load.kind), nullptr);
        // A second request for a name loads nothing.
        EXPECT_EQ(manager.Get("early1", 9)->Kind(), 0);
    }
    EXPECT_EQ(unloaded, (std::vector<std::string>{"early1", "early2", "late1", "late2", "late3"}));
}

}  // namespace
