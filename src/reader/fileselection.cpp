#include "reader/fileselection.h"
namespace rxsplit {
Error RetrieveFiles(std::vector<std::string>*) { return Error::failure("No XLS or CSV files found"); }
Error SelectFile(const std::vector<std::string>&, std::string*) { return Error::failure("No file selected"); }
}  // namespace rxsplit
