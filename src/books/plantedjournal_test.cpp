// Journals this program did not write, planted beside the outputs: the run
// that finds one changes and removes nothing, and says what to do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "books/fileidentity.h"
#include "books/journaltrust.h"
#include "books/leftovers.h"
#include "books/outputset.h"
#include "books/swapjournal.h"
#include "books/swapprimitives.h"
#include "output/outputnames.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

namespace fs = std::filesystem;

const std::string kMark = ".CentralSales.csv.rxsplit-mmmmmmmm.tmp";
const std::string kCentral = "CentralSales.csv";
const std::string kCentralTemporary = ".CentralSales.csv.rxsplit-tttttttt.tmp";
const std::string kCentralBackup = ".CentralSales.csv.rxsplit-bbbbbbbb.tmp";
const std::string kLedger = "ledger.xlsx";
const std::string kNotOurs =
    ".rxsplit.journal was not written by rxsplit, so nothing was changed: look at the files "
    "beside it, then remove it and run again";
const std::string kOtherRelease =
    ".rxsplit.journal was written by another release of rxsplit; it and every file beside it are "
    "kept: run that release in this folder to put its files right";
constexpr char kZip[] = "PK\x03\x04\x14\0\0\0 not a journal at all";

/// Every entry under the working folder's parent, with its content, or what
/// it is when it is no regular file (never opened then: a FIFO would hang).
std::map<std::string, std::string> everything() {
  std::map<std::string, std::string> found;
  const fs::path top = fs::current_path().parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = fs::relative(entry.path(), top).generic_string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      found[name] = "<link to " + fs::read_symlink(entry.path()).generic_string() + ">";
    } else if (fs::is_directory(status)) {
      found[name] = "<folder>";
    } else if (!fs::is_regular_file(status)) {
      found[name] = "<special>";
    } else if (fs::file_size(entry.path()) > (1u << 20)) {
      found[name] = "<" + std::to_string(fs::file_size(entry.path())) + " bytes>";
    } else {
      found[name] = readFile(entry.path());
    }
  }
  return found;
}

class PlantedJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The journal's folder is books/, inside the scratch folder, so that a
    // path out of it has something to reach.
    ASSERT_TRUE(scratch_.enter());
    writeFile(kLedger, "the ledger\n");
    fs::create_directory("books");
    fs::current_path("books");
    // As a run cut off once its temporary had taken the name leaves them:
    // the name holds the new file, the backup the old one.
    writeFile(kCentral, "new central\n");
    writeFile(kCentralBackup, "old central\n");
    writeFile(kLedger, "the books' ledger\n");
    writeFile("north-purchases.csv", "north\n");
  }

  /// A journal of this folder alone whose one entry is `file` with
  /// `temporary` and `backup`.
  static std::string journalOf(const std::string& file, const std::string& temporary,
                               const std::string& backup = "") {
    return journalText({kMark, std::nullopt, {}, {{file, temporary, backup}}});
  }

  static Error giveBack(bool* gaveBack) {
    return giveBackEarlierRun("", outputFoldersOf({}, isOutputName), gaveBack);
  }

  /// Plants a journal by `plant` and checks that the run believes it not:
  /// it says `line` and changes and removes nothing, nor does the sweep.
  static void expectNotBelieved(const std::function<void()>& plant, const std::string& line) {
    fs::remove_all(kSwapJournalName);
    plant();
    const auto before = everything();
    bool gaveBack = true;
    const Error err = giveBack(&gaveBack);
    EXPECT_EQ(line, err.message());
    EXPECT_FALSE(gaveBack);
    // Nor does the sweep take a temporary or backup while the journal is there.
    removeLeftovers("", {isOutputName, {}});
    EXPECT_EQ(before, everything());
  }

  ScratchDir scratch_;
};

TEST_F(PlantedJournalTest, OneOfOursInTheSameFolderGivesTheOldFileBack) {
  // What the rows below would undo, were their journals believed.
  writeFile(kSwapJournalName, journalOf(kCentral, kCentralTemporary, kCentralBackup));
  bool gaveBack = false;
  ASSERT_FALSE(giveBack(&gaveBack));
  EXPECT_TRUE(gaveBack);
  EXPECT_EQ("old central\n", readFile(kCentral));
  EXPECT_FALSE(fs::exists(kCentralBackup));
  EXPECT_FALSE(fs::exists(kSwapJournalName));
}

TEST_F(PlantedJournalTest, NothingIsChangedOrRemovedAndTheLineSaysWhatToDo) {
  const std::string whole = journalOf(kCentral, kCentralTemporary, kCentralBackup);
  const std::string parent = fs::current_path().parent_path().generic_string() + "/";
  const std::string absolute = parent + kLedger;
  auto plant = [](const std::string& text) {
    return [text] { writeFile(kSwapJournalName, text); };
  };
  auto withFolders = [](std::optional<std::string> first, std::vector<std::string> others) {
    return journalText({kMark,
                        std::move(first),
                        std::move(others),
                        {{kCentral, kCentralTemporary, kCentralBackup}}});
  };
  struct Row {
    const char* what;
    std::function<void()> plant;
    std::string line;
  };
  std::vector<Row> rows = {
      {"another file of the folder", plant(journalOf(kLedger, ".ledger.xlsx.rxsplit-tttttttt.tmp")),
       kNotOurs},
      {"an output's name for another file's temporary",
       plant(journalOf(kCentral, ".ledger.xlsx.rxsplit-tttttttt.tmp")), kNotOurs},
      {"another file as the temporary", plant(journalOf(kCentral, kLedger)), kNotOurs},
      {"another file as the backup", plant(journalOf(kCentral, kCentralTemporary, kLedger)),
       kNotOurs},
      {"a backup of the operator's",
       plant(journalOf(kCentral, kCentralTemporary, ".CentralSales.csv.backup")), kNotOurs},
      {"a path out of the folder",
       plant(journalOf("../" + kLedger, "../.ledger.xlsx.rxsplit-tttttttt.tmp")), kNotOurs},
      {"an output out of the folder", plant(journalOf("../" + kCentral, "../" + kCentralTemporary)),
       kNotOurs},
      {"an absolute path", plant(journalOf(absolute, kCentralTemporary)), kNotOurs},
      {"a control character",
       plant(journalOf(kCentral, ".CentralSales.csv.rxsplit-ttt\x1btttt.tmp")), kNotOurs},
      {"a line end in a name", plant(journalOf(kCentral + "\n", kCentralTemporary)), kNotOurs},
      {"a mark of no temporary",
       plant(journalText({"m", std::nullopt, {}, {{kCentral, kCentralTemporary, kCentralBackup}}})),
       kNotOurs},
      {"a folder no output leads into", plant(withFolders(std::nullopt, {"/etc/"})), kNotOurs},
      {"the folder above, which no output leads into", plant(withFolders(std::nullopt, {parent})),
       kNotOurs},
      {"a first folder no output leads into", plant(withFolders("/etc/", {})), kNotOurs},
      {"the folder above as the first", plant(withFolders(parent, {})), kNotOurs},
      {"its own folder as another",
       plant(withFolders(std::nullopt, {fs::current_path().generic_string() + "/"})), kNotOurs},
      {"a folder as a relative path", plant(withFolders(std::nullopt, {"../"})), kNotOurs},
      {"a folder", [] { fs::create_directory(kSwapJournalName); }, kNotOurs},
      {"the release before",
       plant("rxsplit swap journal 1\n" + kCentral + "\t" + kCentralTemporary + "\t" +
             kCentralBackup + "\t2049:12\nend\n"),
       kOtherRelease},
      {"a later release", plant("rxsplit swap journal 3\nanything at all\n"), kOtherRelease},
      {"a huge file",
       [whole] {
         writeFile(kSwapJournalName, whole.substr(0, whole.size() - 4));
         fs::resize_file(kSwapJournalName, kLongestJournal + 1);
       },
       kNotOurs},
      {"garbage", plant(std::string(kZip, sizeof kZip - 1)), kNotOurs},
      {"an empty journal", plant("rxsplit swap journal 2\nset\t" + kMark + "\nend\n"), kNotOurs},
      {"cut short after another file's entry",
       [] {
         const std::string text = journalOf(kLedger, ".ledger.xlsx.rxsplit-tttttttt.tmp");
         writeFile(kSwapJournalName, text.substr(0, text.size() - 4));
       },
       kNotOurs},
      {"cut short after a folder no output leads into",
       [withFolders] {
         const std::string text = withFolders(std::nullopt, {"/etc/"});
         writeFile(kSwapJournalName, text.substr(0, text.find("file\t")));
       },
       kNotOurs},
  };
#ifndef _WIN32
  rows.push_back({"a symbolic link to a journal of ours",
                  [whole] {
                    writeFile("other.journal", whole);
                    fs::create_symlink("other.journal", kSwapJournalName);
                  },
                  kNotOurs});
  rows.push_back({"a FIFO", [] { ASSERT_EQ(0, ::mkfifo(kSwapJournalName, 0600)); }, kNotOurs});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectNotBelieved(row.plant, row.line);
  }
}

#ifndef _WIN32
TEST_F(PlantedJournalTest, AnotherUsersJournalIsNotBelieved) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's journal: only root can plant one";
  const std::string whole = journalOf(kCentral, kCentralTemporary, kCentralBackup);
  expectNotBelieved(
      [whole] {
        writeFile(kSwapJournalName, whole);
        ASSERT_EQ(0, ::chown(kSwapJournalName, 65534, 65534));
      },
      kNotOurs);
}
#endif

TEST_F(PlantedJournalTest, AJournalCutShortGoesAloneWithoutAWord) {
  const std::string whole = journalOf(kCentral, kCentralTemporary, kCentralBackup);
  for (std::size_t size : {std::size_t{0}, std::size_t{7}, whole.size() - 20, whole.size() - 1}) {
    SCOPED_TRACE(size);
    writeFile(kSwapJournalName, whole.substr(0, size));
    auto expected = everything();
    expected.erase("books/" + std::string(kSwapJournalName));
    bool gaveBack = true;
    ASSERT_FALSE(giveBack(&gaveBack));
    EXPECT_FALSE(gaveBack);
    EXPECT_EQ(expected, everything());
  }
}

}  // namespace
}  // namespace rxsplit
