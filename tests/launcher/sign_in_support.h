#pragma once
// Python as the oracle of the sign-in requests: the form bodies `urlencode` writes and the JSON
// bodies `json.dumps` writes with sorted keys, compact and UTF-8 kept.
#include <string>
#include <vector>

#include "tests/platform/https_standin.h"

namespace launcher::testing {

inline std::string runPython(const std::string& program, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {drovik::testing::python3(), "-c", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return drovik::testing::captureOutput(command);
}

// The form body of the pairs given as key1 value1 key2 value2 ...
inline std::string pythonForm(const std::vector<std::string>& flat) {
    return runPython("import sys\nfrom urllib.parse import urlencode, quote\na=sys.argv[1:]\n"
                     "sys.stdout.write(urlencode(list(zip(a[::2],a[1::2])), quote_via=quote, safe='-._~'))",
                     flat);
}

// The JSON body of a python expression.
inline std::string pythonJson(const std::string& expression) {
    return runPython("import json, sys\nsys.stdout.write(json.dumps(" + expression +
                     ", sort_keys=True, separators=(',', ':'), ensure_ascii=False))");
}

}  // namespace launcher::testing
