// Which desktop opens: the one that the program's <NAME>_BACKEND names, else
// the first entry of the table that can run here and opens; when none does,
// one line that says what was tried.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "pm/backend.h"
#include "pm/headless.h"
#include "pm/identity.h"
#include "support/case_name.h"

namespace {

using zorvik_test::PrintTo;

// Each fake backend's answers and how often it was asked; the one that opens
// is told by its screen's width, 100 + its index.
struct Fake {
    bool canRun = false;
    bool opens = false;
    // Counts the calls of FakeCanRun, so a test can tell a backend passed over from one never
    // reached.
    int asked = 0;
    // Counts attempts to open, including those that give back null.
    int created = 0;
};
// Shared by the table's functions and the tests: a table entry holds plain function pointers with
// no context, so each fake function finds its own entry here by its template index.
std::array<Fake, 2> fakes;

template <int I>
bool FakeCanRun()
{
    ++fakes[I].asked;
    return fakes[I].canRun;
}

template <int I>
std::unique_ptr<pm::Backend> FakeCreate()
{
    ++fakes[I].created;
    if (!fakes[I].opens)
        return nullptr;
    // The width carries the index out through the real backend: I = 1 gives a screen 101 wide,
    // which Opened turns back into 1.
    return std::make_unique<pm::headless::HeadlessBackend>(pm::DeviceSize { 100 + I, 100 });
}

// First choice first; "missing" stands for one that the build left out.
constexpr pm::BackendEntry kTable[] = {
    { "first", "First", "FIRST_DISPLAY", &FakeCanRun<0>, &FakeCreate<0> },
    { "missing", "Missing", "MISSING_DISPLAY", nullptr, nullptr },
    { "second", "Second", "SECOND_DISPLAY", &FakeCanRun<1>, &FakeCreate<1> },
};

// The index is that of the fake, not of the table's row: "second" is the third row of kTable but
// gives 1. No backend gives -1.
int Opened(const pm::BackendChoice& choice) { return choice.backend ? choice.backend->screenSize().width - 100 : -1; }

class BackendChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The identity belongs to the whole process, so the one found here is put back in
        // TearDown.
        saved_ = pm::CurrentIdentity();
        // The name "clock" is what makes the variable CLOCK_BACKEND and begins the line on stderr.
        pm::SetProgramIdentity({ "clock", "Clock", "", "" });
        // One variable unset and one set, so that a failure's text shows both forms: "not set" and
        // the quoted value.
        unsetenv("FIRST_DISPLAY");
        setenv("SECOND_DISPLAY", "there", 1);
        fakes = {};
    }
    void TearDown() override
    {
        unsetenv("SECOND_DISPLAY");
        unsetenv("CLOCK_BACKEND");
        pm::SetProgramIdentity(saved_);
    }

private:
    pm::ProgramIdentity saved_;
};

struct ChoiceCase {
    const char* name;
    // Handed to ChooseBackend as it is; empty means no request, so the table's order decides.
    const char* requested;
    std::array<bool, 2> canRun;
    std::array<bool, 2> opens;
    int opened; // -1: none
    std::array<int, 2> asked;
    std::array<int, 2> created;
    const char* failure;
};

class Choices : public BackendChoiceTest, public ::testing::WithParamInterface<ChoiceCase> { };

TEST_P(Choices, FollowTheRequestElseTheTablesOrder)
{
    const ChoiceCase& c = GetParam();
    // Only the two answers are given; both counters start again from 0.
    for (int i = 0; i < 2; ++i)
        fakes[i] = Fake { c.canRun[i], c.opens[i] };
    const pm::BackendChoice choice = pm::ChooseBackend(kTable, c.requested);
    EXPECT_EQ(Opened(choice), c.opened);
    EXPECT_EQ(choice.failure, c.failure);
    // The counts show the path taken as well as the result: asked { 1, 0 } means the search
    // stopped at the first entry, and { 0, 0 } that a request skipped the question altogether.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fakes[i].asked, c.asked[i]) << "asked " << i;
        EXPECT_EQ(fakes[i].created, c.created[i]) << "created " << i;
    }
}

// In NoneSaysWhatWasTried the first cannot run, so it is asked but not created; the second can, is
// created once and gives null. The failure names both, but not "missing", which has no functions
// to try.
INSTANTIATE_TEST_SUITE_P(Backends, Choices,
    ::testing::Values(
        // name, requested, can run, opens, opened, asked, created, failure
        ChoiceCase { "FirstThatCanRun", "", { true, true }, { true, true }, 0, { 1, 0 }, { 1, 0 }, "" },
        ChoiceCase { "OneThatCannotRunIsNotOpened", "", { false, true }, { true, true }, 1, { 1, 1 }, { 0, 1 }, "" },
        ChoiceCase { "OneThatDoesNotOpenIsPassedOver", "", { true, true }, { false, true }, 1, { 1, 1 }, { 1, 1 },
            "" },
        ChoiceCase { "NoneSaysWhatWasTried", "", { false, true }, { true, false }, -1, { 1, 1 }, { 0, 1 },
            "cannot open a display (First $FIRST_DISPLAY not set or Second $SECOND_DISPLAY \"there\")" },
        ChoiceCase { "ARequestOpensThatOneWithoutAsking", "second", { true, false }, { true, true }, 1, { 0, 0 },
            { 0, 1 }, "" },
        ChoiceCase { "ARequestInAnyCase", "SeCoNd", { false, false }, { false, true }, 1, { 0, 0 }, { 0, 1 }, "" },
        ChoiceCase { "ARequestThatDoesNotOpenTriesNoOther", "second", { true, true }, { true, false }, -1, { 0, 0 },
            { 0, 1 }, "cannot open a display (Second $SECOND_DISPLAY \"there\")" },
        ChoiceCase { "ARequestForOneLeftOut", "missing", { true, true }, { true, true }, -1, { 0, 0 }, { 0, 0 },
            "CLOCK_BACKEND=missing: this program was built without missing" },
        ChoiceCase { "ARequestForNoneKnown", "headless", { true, true }, { true, true }, -1, { 0, 0 }, { 0, 0 },
            "CLOCK_BACKEND=headless names no backend (it may be first or second)" },
        ChoiceCase { "ARequestShownOnOneLine", "x\ny", { true, true }, { true, true }, -1, { 0, 0 }, { 0, 0 },
            "CLOCK_BACKEND=x?y names no backend (it may be first or second)" }),
    zorvik_test::CaseName);

// With no entries to suggest, the failure for an unknown name ends without the "it may be" part.
TEST_F(BackendChoiceTest, AnEmptyTableOpensNothing)
{
    EXPECT_EQ(pm::ChooseBackend({}, "").failure, "cannot open a display (this program has no backend)");
    EXPECT_EQ(pm::ChooseBackend({}, "x").failure, "CLOCK_BACKEND=x names no backend");
}

// stderr, for as long as it lives, into a file whose text it gives back.
class CapturedStderr {
public:
    CapturedStderr()
    {
        // Text written before the capture must go to the old stderr, not into the file.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* file = std::tmpfile();
        file_ = file;
        ::dup2(::fileno(file), STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }
    // A copy would restore and close the same descriptor and file a second time.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string text() const
    {
        std::fflush(stderr);
        // Descriptor 2 shares its offset with this file, so rewinding moves both; reading on to
        // the end leaves the offset where later output is appended.
        std::rewind(file_);
        std::string out;
        // An int keeps EOF apart from a byte of 0xFF.
        for (int ch; (ch = std::fgetc(file_)) != EOF;)
            out += static_cast<char>(ch);
        return out;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// The desktop that a program opens follows its own variable, named after it.
TEST_F(BackendChoiceTest, TheDesktopOpensFromTheTableByTheProgramsVariable)
{
    // Both can run and open, so the table's order alone would pick the first; only the variable
    // can lead to the second.
    fakes = { Fake { true, true }, Fake { true, true } };
    pm::SetBackendTable(kTable);
    pm::UseBackend(nullptr);
    setenv("CLOCK_BACKEND", "second", 1);
    {
        CapturedStderr said;
        ASSERT_TRUE(pm::OpenDesktop());
        EXPECT_EQ(said.text(), "");
    }
    ASSERT_NE(pm::CurrentBackend(), nullptr);
    EXPECT_EQ(pm::CurrentBackend()->screenSize().width, 101);
    EXPECT_EQ(fakes[0].created, 0);

    // Drops the backend opened above, so that the null found after the failed open is not left to
    // chance.
    pm::UseBackend(nullptr);
    setenv("CLOCK_BACKEND", "third", 1);
    {
        CapturedStderr said;
        EXPECT_FALSE(pm::OpenDesktop());
        EXPECT_EQ(said.text(), "clock: CLOCK_BACKEND=third names no backend (it may be first or second)\n");
    }
    EXPECT_EQ(pm::CurrentBackend(), nullptr);
    pm::SetBackendTable({});
}

} // namespace
