// Runs the built mendle binary in a scratch folder with real files and
// standard streams, and collects what it leaves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The Python that has a module: the one on the PATH, or the system's
// (where the PATH leads to another, without Debian's packages); empty
// when neither has it.
inline std::string python_having(const std::string& module)
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (std::system((std::string(python) + " -c 'import " + module + "' > /dev/null 2>&1").c_str()) == 0)
            return python;
    return {};
}

// Whether a program is on the PATH, or for "python3:module" whether a
// Python has the module.
inline bool have_tool(const std::string& name)
{
    if (name.rfind("python3:", 0) == 0)
        return !python_having(name.substr(8)).empty();
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// The tools of names that are missing, for a test to say it is skipped;
// empty when all are here.
inline std::string missing_tools(std::initializer_list<const char*> names)
{
    std::string missing;
    for (const char* name : names)
        if (!have_tool(name))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing.empty() ? missing : missing + " not installed";
}

// A fresh folder below the system's temporary folder, removed at the end.
struct scratch_dir {
    fs::path path;
    scratch_dir()
    {
        std::string pattern = (fs::temp_directory_path() / "mendle-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~scratch_dir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    fs::path operator/(const std::string& name) const { return path / name; }
};

enum class stdin_kind { file, pipe };

struct run_result {
    int status = -1;      // exit status, or 128 + signal
    std::string out;      // standard output, when it went to a file
    std::string err;
    long max_rss_kib = 0;
    // with stdout_to_pipe: how much came through, and its two ends
    uint64_t out_size = 0;
    std::string out_head, out_tail;
};

struct run_options {
    std::string stdin_bytes;
    stdin_kind stdin_from = stdin_kind::file;
    std::string stdin_path;   // a file to give as standard input instead
    std::string stdout_path;  // empty: a file in the scratch folder
    bool stdout_closed = false;
    bool stdout_to_pipe = false;  // read as it comes, keeping 16 bytes at each end
    bool stdout_append = false;   // stdout_path opened for appending, not emptied
    std::vector<std::string> environment;  // NAME=value, added for the child
    const char* binary = MENDLE_BINARY;
};

// Runs mendle with the arguments, inside dir.
inline run_result run_mendle_binary(const scratch_dir& dir, const std::vector<std::string>& args,
                                    const run_options& options = {})
{
    fs::path in_path = dir / ".stdin", out_path = dir / ".stdout", err_path = dir / ".stderr";
    write_file(in_path, options.stdin_bytes);
    int pipe_fds[2] = {-1, -1};
    if (options.stdin_from == stdin_kind::pipe && ::pipe(pipe_fds) != 0)
        return {};
    signal(SIGPIPE, SIG_IGN);

    int out_pipe[2] = {-1, -1};
    if (options.stdout_to_pipe && ::pipe(out_pipe) != 0)
        return {};

    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        const fs::path& stdin_file = options.stdin_path.empty() ? in_path : fs::path(options.stdin_path);
        int in = options.stdin_from == stdin_kind::pipe ? pipe_fds[0]
                                                         : open(stdin_file.c_str(), O_RDONLY);
        int out = open(options.stdout_path.empty() ? out_path.c_str() : options.stdout_path.c_str(),
                       O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC), 0644);
        for (const std::string& setting : options.environment)
            putenv(const_cast<char*>(setting.c_str()));
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(options.stdout_to_pipe ? out_pipe[1] : out, 1);
        dup2(err, 2);
        if (options.stdout_closed)
            close(1);
        if (options.stdout_to_pipe)
            close(out_pipe[0]);
        if (options.stdin_from == stdin_kind::pipe)
            close(pipe_fds[1]);
        signal(SIGPIPE, SIG_DFL);
        // MENDLE_TEST_VALGRIND=1 runs each case under memcheck: any error
        // shows in the status and on standard error, and fails the case.
        std::vector<char*> argv;
        const char* valgrind = std::getenv("MENDLE_TEST_VALGRIND");
        if (valgrind && *valgrind == '1')
            for (const char* word : {"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                                     "--errors-for-leak-kinds=definite"})
                argv.push_back(const_cast<char*>(word));
        argv.push_back(const_cast<char*>(options.binary));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (options.stdin_from == stdin_kind::pipe) {
        close(pipe_fds[0]);
        const char* next = options.stdin_bytes.data();
        size_t left = options.stdin_bytes.size();
        while (left > 0) {
            ssize_t written = write(pipe_fds[1], next, left);
            if (written <= 0)
                break;  // the program stopped reading
            next += written;
            left -= static_cast<size_t>(written);
        }
        close(pipe_fds[1]);
    }
    run_result result;
    if (options.stdout_to_pipe) {
        close(out_pipe[1]);
        char chunk[65536];
        ssize_t got;
        while ((got = read(out_pipe[0], chunk, sizeof chunk)) > 0) {
            if (result.out_head.size() < 16)
                result.out_head.append(chunk, std::min<size_t>(16 - result.out_head.size(), got));
            result.out_tail.append(chunk, static_cast<size_t>(got));
            if (result.out_tail.size() > 16)
                result.out_tail.erase(0, result.out_tail.size() - 16);
            result.out_size += static_cast<uint64_t>(got);
        }
        close(out_pipe[0]);
    }
    int wait_status = 0;
    struct rusage usage {};
    wait4(child, &wait_status, 0, &usage);
    result.max_rss_kib = usage.ru_maxrss;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                           : 128 + WTERMSIG(wait_status);
    if (options.stdout_path.empty() && !options.stdout_to_pipe)
        result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// What a shell command prints on standard output.
inline std::string command_output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            text.append(chunk, got);
        pclose(pipe);
    }
    return text;
}

// How many times word is in text.
inline size_t count_of(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

}  // namespace test
