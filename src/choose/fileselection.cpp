#include "choose/fileselection.h"

#include <string_view>

#include "files/directory.h"
#include "prompt/confirmprompt.h"
#include "prompt/selectprompt.h"
#include "terminal/terminalconsole.h"

namespace rxsplit {

namespace {

// The empty check comes first because front() on an empty view is undefined. The last dot decides:
// "week.2.csv" yields ".csv" and passes, "list.csv.bak" yields ".bak" and fails.
bool isCandidate(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == ".csv";
}

}  // namespace

Error RetrieveFiles(std::vector<std::string>* items) {
  items->clear();
  std::vector<std::string> names;
  if (Error err = listFolder("", &names)) return err;
  for (std::string& name : names) {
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
  if (files.empty()) return Error::failure("No file selected");
  if (files.size() > 1) return selectFileFromList(files, console, selected);
  if (Error err = confirmFile(files[0], console)) return err;
  *selected = files[0];
  return Error();
}

Error confirmFile(const std::string& file, Console* console) {
  const std::string question = "One file found, Would you like to process this file?  " + file;
  std::string answer;
  return confirmPrompt(question, console, &answer);
}

Error selectFileFromList(const std::vector<std::string>& files, Console* console,
                         std::string* selected) {
  selected->clear();
  std::size_t index = 0;
  std::string chosen;
  // The prompt writes into locals, so `selected` stays empty when it fails.
  if (Error err = selectPrompt("Please choose your file", files, 5, 0, console, &index, &chosen)) {
    return err;
  }
  *selected = std::move(chosen);
  return Error();
}

}  // namespace rxsplit
