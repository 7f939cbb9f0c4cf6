// Runs the built mendle binary in a scratch folder with real files and
// standard streams, and collects what it leaves.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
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
};

struct run_options {
    std::string stdin_bytes;
    stdin_kind stdin_from = stdin_kind::file;
    std::string stdin_path;   // a file to give as standard input instead
    std::string stdout_path;  // empty: a file in the scratch folder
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

    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(126);
        const fs::path& stdin_file = options.stdin_path.empty() ? in_path : fs::path(options.stdin_path);
        int in = options.stdin_from == stdin_kind::pipe ? pipe_fds[0]
                                                         : open(stdin_file.c_str(), O_RDONLY);
        int out = open(options.stdout_path.empty() ? out_path.c_str() : options.stdout_path.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.stdin_from == stdin_kind::pipe)
            close(pipe_fds[1]);
        signal(SIGPIPE, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(MENDLE_BINARY)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(MENDLE_BINARY, argv.data());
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
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    run_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                           : 128 + WTERMSIG(wait_status);
    if (options.stdout_path.empty())
        result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

}  // namespace test
