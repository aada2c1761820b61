#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantreo {

// Whether two program paths name the same file: the same text by default; Windows passes its
// own rule (letters of either case, either slash).
using SameProgram = std::function<bool(const std::string&, const std::string&)>;

// Which program starting with the computer starts: the running file when it is an installed
// copy, else the first installed copy that is there, else the running file (a build folder).
// installed: where an installed copy lives, in order of preference; isProgram: whether a
// program file is there.
std::string autostartProgram(const std::string& running, const std::vector<std::string>& installed,
                             const std::function<bool(const std::string&)>& isProgram, const SameProgram& same = {});

// Whether a program path is one of the installed copies (else it is in a build folder, which
// goes with the checkout).
bool isInstalledCopy(const std::string& program, const std::vector<std::string>& installed,
                     const SameProgram& same = {});

}  // namespace vantreo
