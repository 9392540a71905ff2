/*
 * Finds the ".csv" names in the working directory and has the operator settle on one.
 * RetrieveFiles builds the list that SelectFile takes: one name leads to a yes/no question,
 * several to the scrolling list, none to an error. Prompt errors pass through unchanged, and the
 * output string is cleared first, so it holds a name only on success.
 */
#include "reader/fileselection.h"

#include <dirent.h>

#include <cerrno>
#include <string_view>

#include "prompt/confirmprompt.h"
#include "prompt/selectprompt.h"
#include "prompt/terminalconsole.h"

namespace rxsplit {

namespace {

constexpr const char* kDirname = ".";

// The comparison is case-sensitive and looks at the last dot only: "a.b.csv" passes, "a.csv.bak"
// and "A.CSV" do not. The empty test must come first because front() needs a character.
bool isCandidate(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == ".csv";
}

}  // namespace

Error RetrieveFiles(std::vector<std::string>* items) {
  items->clear();
  DIR* dir = opendir(kDirname);
  if (dir == nullptr) return Error::system("open", kDirname, errno);

  std::vector<std::string> files;
  int readError = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // reset before each call, since a value left by earlier work would look like a failed listing.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Saved before closedir, which may overwrite errno.
      readError = errno;
      break;
    }
    // Copied at once, as the next readdir may reuse the entry's storage.
    files.emplace_back(entry->d_name);
  }
  closedir(dir);
  if (readError != 0) return Error::system("readdir", kDirname, readError);

  for (std::string& name : files) {
    if (isCandidate(name)) items->push_back(std::move(name));
  }
  if (items->empty()) return Error::failure("No XLS or CSV files found");
  return Error();
}

Error SelectFile(const std::vector<std::string>& files, std::string* selected) {
  TerminalConsole console;  // touches the terminal only when a prompt runs
  return SelectFile(files, &console, selected);
}

Error SelectFile(const std::vector<std::string>& files, Console* console, std::string* selected) {
  selected->clear();
  if (files.size() == 1) {
    bool confirmed = false;
    if (Error err = confirmFile(files[0], console, &confirmed)) return err;
    if (confirmed) {
      *selected = files[0];
      return Error();
    }
  } else if (files.size() > 1) {
    return selectFileFromList(files, console, selected);
  }
  return Error::failure("No file selected");
}

Error confirmFile(const std::string& file, Console* console, bool* confirmed) {
  *confirmed = false;
  const std::string question = "One file found, Would you like to process this file?  " + file;
  std::string answer;
  // Declining comes back as an error, so returning without one is the yes and the answer's text is
  // not examined.
  if (Error err = confirmPrompt(question, console, &answer)) return err;
  *confirmed = true;
  return Error();
}

Error selectFileFromList(const std::vector<std::string>& files, Console* console,
                         std::string* selected) {
  selected->clear();
  std::size_t index = 0;
  std::string chosen;
  if (Error err = selectPrompt("Please choose your file", files, 5, 0, console, &index, &chosen)) {
    return err;
  }
  *selected = std::move(chosen);
  return Error();
}

}  // namespace rxsplit
