#include "toolkit/script.h"

#include <string>
#include <vector>

#include "toolkit/uistate.h"

namespace {

std::string gScriptPath;

}  // namespace

bool UiTakeRuntimeOptions(std::vector<std::string>& args, std::string& error)
{
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--script") {
            if (i + 1 >= args.size()) {
                error = "--script needs a file name";
                return false;
            }
            gScriptPath = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    return true;
}

void UiStartRuntimeScript() {}
