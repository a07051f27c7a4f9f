// Runs a fuzz harness once on each input it is given, as libFuzzer does with
// files on its command line: the test suite's replay of the committed seeds,
// built with any compiler and no fuzzing engine. A folder stands for the
// files in it, in the order of their names. A check the harness makes ends
// the program (FUZZ_CHECK aborts), which fails the test; so does an input
// that cannot be read, or no input at all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only some harnesses have one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

bool collect(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error))
        return false;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], inputs)) {
            std::fprintf(stderr, "replay: %s is neither a file nor a folder of inputs\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& path : inputs) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        // As libFuzzer hands it over: a buffer of exactly the input's size,
        // so that AddressSanitizer sees a read past its end.
        const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[error ? 0 : size]);
        std::ifstream file(path, std::ios::binary);
        if (error || !file.read(reinterpret_cast<char*>(data.get()), std::streamsize(size))) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        std::printf("replay: %s, %ju bytes\n", path.filename().c_str(), size);
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(data.get(), std::size_t(size));
    }
    std::printf("replay: %zu inputs, nothing broke\n", inputs.size());
    return 0;
}
