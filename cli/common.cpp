// Option parsing, diagnostics, buffered output, streamed input, the progress
// bar and the big-stack thread.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zorstr.h"

namespace zorstr {

// ---- options ---------------------------------------------------------------

std::vector<std::string> ParseOptions(std::span<const OptionSpec> specs, const char* help, int argc, char** argv,
                                      const std::function<void(int id, const std::string& value)>& onOption) {
    // Operands are returned in the order given and may be mixed with options. Parsing starts at
    // argv[0], which is treated like any other word, and mistakes are thrown as UsageError.
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        // A lone "-" is too short to be an option and stays an operand, which OpenInput reads as
        // standard input.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one is an operand.
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help") {
            std::fputs(help, stdout);
            std::exit(kExitMatch);
        }
        if (word[1] == '-') {
            size_t equals = word.find('=');
            // The position of '=' counts from the start of the word, dashes included: in "--max=5"
            // it is 5, so the name is the 3 characters from index 2.
            std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (s.longName != nullptr && name == s.longName) spec = &s;
            if (spec == nullptr) throw UsageError("unknown option '--" + name + "'");
            if (!spec->takesValue) {
                if (equals != std::string::npos) throw UsageError("option '--" + name + "' takes no value");
                onOption(spec->id, "");
            } else if (equals != std::string::npos) {
                // Split at the first '=', so the value may hold more of them, and "--name=" passes
                // an empty value.
                onOption(spec->id, word.substr(equals + 1));
            } else {
                if (i + 1 >= argc) throw UsageError("option '--" + name + "' needs a value");
                // The next word is taken as it stands, even if it begins with a dash, and ++i
                // keeps the loop from parsing it again.
                onOption(spec->id, argv[++i]);
            }
            continue;
        }
        // Short options may be bundled. If i is a flag and n takes a value, "-in5" reports i with
        // an empty value, then n with "5".
        for (size_t k = 1; k < word.size(); ++k) {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (s.shortName != 0 && s.shortName == word[k]) spec = &s;
            if (spec == nullptr) throw UsageError(std::string("unknown option '-") + word[k] + "'");
            if (!spec->takesValue) {
                onOption(spec->id, "");
                continue;
            }
            if (k + 1 < word.size()) {
                onOption(spec->id, word.substr(k + 1));
            } else {
                if (i + 1 >= argc) throw UsageError(std::string("option '-") + word[k] + "' needs a value");
                onOption(spec->id, argv[++i]);
            }
            // The option with a value has used up the rest of the word, so no more letters may be
            // read from it.
            break;
        }
    }
    return operands;
}

int64_t ParseCount(const std::string& option, const std::string& value, int64_t min, int64_t max) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // error would otherwise reject a good number.
    errno = 0;
    long long number = std::strtoll(value.c_str(), &end, 10);
    // The test for an empty value is needed because strtoll then yields 0 with end at the
    // terminator, which looks like a valid zero.
    if (value.empty() || *end != '\0' || errno != 0 || number < min || number > max)
        throw UsageError("invalid value '" + value + "' for " + option + " (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")");
    return number;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Takes no further digits: "\012" becomes a null byte followed by "12".
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                int value = 0, digits = 0;
                // At most two digits are read, so "\x414" gives 'A' and then '4'. The cast matters
                // because isxdigit is undefined for negative char values.
                while (digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                    char d = text[++i];
                    // Setting bit 0x20 turns upper-case letters into lower case, so 'F' and 'f'
                    // both give 15; "4F" becomes 4 * 16 + 15 = 79.
                    value = value * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) throw UsageError("\\x needs hexadecimal digits in '" + text + "'");
                out += static_cast<char>(value);
                break;
            }
            // Unknown escapes keep their backslash, so "\d" passes through unchanged.
            default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// ---- diagnostics -----------------------------------------------------------

void PrintError(const std::string& message) {
    std::string line = "zorstr: " + message + "\n";
    // One write, so that lines of concurrent workers never interleave.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

std::string ErrnoText(int error) { return std::strerror(error); }

namespace {
bool fileErrorsSuppressed = false;
}

void SuppressFileErrors() { fileErrorsSuppressed = true; }

void PrintFileError(const std::string& name, const std::string& problem) {
    if (!fileErrorsSuppressed) PrintError(name + ": " + problem);
}

// ---- output ----------------------------------------------------------------

namespace {
constexpr size_t kOutputBuffer = size_t{1} << 20;
}

// The buffer is left uninitialised, since only the first used_ bytes are ever read. The destructor
// flushes but does not close the descriptor.
Output::Output(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kOutputBuffer)), capacity_(kOutputBuffer) {}
// The string must outlive this object, because the destructor may still append to it.
Output::Output(std::string* sink)
    : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(kOutputBuffer)), capacity_(kOutputBuffer) {}
Output::~Output() { Flush(); }

void Output::Write(const void* data, size_t size) {
    // used_ never exceeds capacity_, so the subtraction cannot wrap, whereas used_ + size could.
    if (size > capacity_ - used_) {
        Flush();
        // The flush above has emptied the buffer, so writing directly keeps the output in order.
        if (size >= capacity_) {
            // Large pieces bypass the buffer.
            if (sink_ != nullptr) {
                sink_->append(static_cast<const char*>(data), size);
                return;
            }
            const char* p = static_cast<const char*>(data);
            while (size > 0) {
                ssize_t written = write(fd_, p, size);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) std::exit(kExitError);  // the reader went away
                p += written;
                size -= static_cast<size_t>(written);
            }
            return;
        }
    }
    // The piece fits here: either there was room, or the buffer was just emptied and the piece is
    // smaller than it.
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

void Output::Flush() {
    if (used_ == 0) return;
    size_t size = used_;
    // Cleared before writing, so that a second Flush during std::exit would find nothing left to
    // send.
    used_ = 0;
    if (sink_ != nullptr) {
        sink_->append(buffer_.get(), size);
        return;
    }
    const char* p = buffer_.get();
    while (size > 0) {
        ssize_t written = write(fd_, p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) std::exit(kExitError);
        p += written;
        size -= static_cast<size_t>(written);
    }
}

// ---- input -----------------------------------------------------------------

Input::~Input() {
    // Standard input is never marked as owned and so stays open.
    if (owned && fd >= 0) close(fd);
}

std::unique_ptr<Input> OpenInput(const std::string& path, const std::string& shownName) {
    auto input = std::make_unique<Input>();
    input->name = shownName;
    if (path == "-") {
        input->fd = STDIN_FILENO;
    } else {
        input->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (input->fd < 0) {
            PrintFileError(shownName, ErrnoText(errno));
            return nullptr;
        }
        input->owned = true;
    }
    struct stat info {};
    if (fstat(input->fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            PrintFileError(shownName, "Is a directory");
            return nullptr;
        }
        if (S_ISREG(info.st_mode)) {
            input->regularFile = true;
            input->size = info.st_size;
        }
    }
    return input;
}

size_t ChunkSize() {
    // The environment is read once, on the first call. Text that is not a number becomes 0 and,
    // like any value outside 1 to 2^30, falls back to 4 MiB.
    static const size_t size = [] {
        const char* value = std::getenv("ZORSTR_CHUNK_SIZE");
        if (value != nullptr) {
            long long n = std::atoll(value);
            if (n >= 1 && n <= (1LL << 30)) return static_cast<size_t>(n);
        }
        return size_t{4} << 20;
    }();
    return size;
}

size_t CountLineFeeds(const char* text, size_t size, char eol) {
    // Byte-wide counters over blocks of at most 255 steps, so that the
    // compiler keeps the whole count in vector registers.
    constexpr size_t kLanes = 32;
    size_t total = 0;
    while (size > 0) {
        size_t block = std::min(size, 255 * kLanes);
        uint8_t lanes[kLanes] = {};
        size_t i = 0;
        for (; i + kLanes <= block; i += kLanes)
            for (size_t k = 0; k < kLanes; ++k) lanes[k] = static_cast<uint8_t>(lanes[k] + (text[i + k] == eol));
        for (size_t k = 0; k < kLanes; ++k) total += lanes[k];
        for (; i < block; ++i) total += text[i] == eol;
        text += block;
        size -= block;
    }
    return total;
}

// Repeats short reads, as pipes give them, so a result below room means the input has ended. On an
// error it returns -1 with errno left for the caller, and the count of bytes already read is lost.
ptrdiff_t ReadFully(int fd, char* data, size_t room) {
    size_t got = 0;
    while (got < room) {
        ssize_t n = read(fd, data + got, room - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ptrdiff_t>(got);
}

Progress::Progress(const Input& input, bool allowed) : name_(input.name) {
    // A shown bar implies a total above 64 MiB, so Update never divides by zero.
    shown_ = allowed && input.regularFile && input.size > (int64_t{64} << 20) && isatty(STDERR_FILENO);
    total_ = input.size;
}

Progress::~Progress() {
    if (shown_ && lastPercent_ >= 0) {
        // Clear the bar so that later messages start on a clean line.
        const char clear[] = "\r\033[K";
        ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
        (void)ignored;
    }
}

void Progress::Update(int64_t done) {
    if (!shown_) return;
    int percent = static_cast<int>(done * 100 / total_);
    // A file that grows while it is read can pass its initial size.
    if (percent > 100) percent = 100;
    // Redrawing only when the percentage changes keeps the number of writes small, however small
    // the chunks are.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int width = 40;
    std::string bar = "\r[";
    // At 37 percent, 37 * 40 / 100 gives 14 marks and 26 blanks.
    int filled = percent * width / 100;
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), ' ');
    bar += "] " + std::to_string(percent) + "% " + name_;
    ssize_t ignored = write(STDERR_FILENO, bar.data(), bar.size());
    (void)ignored;
}

LineReader::LineReader(Input& input, bool progressAllowed, char eol)
    : input_(input), progress_(input, progressAllowed), eol_(eol) {}

bool LineReader::Fill() {
    // Keep what is left, then read one chunk behind it.
    size_t chunk = ChunkSize();
    if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (capacity_ < end_ + chunk) {
        size_t capacity = std::max(end_ + chunk, capacity_ * 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (end_ > 0) std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_ = std::move(bigger);
        capacity_ = capacity;
    }
    // One read: a short read is not the end of the input, only what has
    // arrived so far (a pipe hands out what its writer has written).
    ptrdiff_t got;
    do {
        got = read(input_.fd, buffer_.get() + end_, chunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        PrintFileError(input_.name, ErrnoText(errno));
        failed_ = true;
        return false;
    }
    if (got == 0) eof_ = true;
    end_ += static_cast<size_t>(got);
    consumed_ += got;
    progress_.Update(consumed_);
    return true;
}

bool LineReader::Next(std::string_view& block) {
    if (failed_) return false;
    size_t searched = start_;  // bytes before this have no line feed
    for (;;) {
        if (end_ > searched) {
            int32_t last = -1;
            size_t span = end_ - searched;
            if (span > 0x7FFFFFFF) {
                PrintError(input_.name + ": a line is longer than 2 GiB");
                failed_ = true;
                return false;
            }
            zorsFindRevC_8u(reinterpret_cast<const uint8_t*>(buffer_.get() + searched), static_cast<int32_t>(span),
                            static_cast<uint8_t>(eol_), &last);
            if (last >= 0) {
                size_t stop = searched + static_cast<size_t>(last) + 1;
                block = std::string_view(buffer_.get() + start_, stop - start_);
                start_ = stop;
                return true;
            }
        }
        if (eof_) {
            if (end_ == start_) return false;
            block = std::string_view(buffer_.get() + start_, end_ - start_);
            start_ = end_;
            return true;
        }
        size_t kept = end_ - start_;
        if (!Fill()) return false;
        searched = start_ + kept;  // Fill moved the kept bytes to the front
    }
}

BlockReader::BlockReader(Input& input, bool progressAllowed) : input_(input), progress_(input, progressAllowed) {}

ptrdiff_t BlockReader::Read(char* data, size_t room) {
    ptrdiff_t got = ReadFully(input_.fd, data, room);
    if (got < 0) {
        PrintFileError(input_.name, ErrnoText(errno));
        return -1;
    }
    consumed_ += got;
    progress_.Update(consumed_);
    return got;
}

// ---- threads ---------------------------------------------------------------

namespace {
void* RunThreadWork(void* argument) {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
}
}  // namespace

BigStackThreads::BigStackThreads(size_t count, const std::function<void()>& work) : work_(work) {
    // The stacks are reserved address space; pages are touched only as deep
    // as the matcher actually nests.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    for (size_t i = 0; i < count; ++i) {
        pthread_t thread;
        // Stops at the first failure and keeps the threads already started, so the work must not
        // rely on count of them. They all call the same function object, possibly at the same
        // time.
        if (pthread_create(&thread, &attributes, RunThreadWork, const_cast<std::function<void()>*>(&work_)) != 0)
            break;
        threads_.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    // In this case the constructor returns only when the work is done.
    if (threads_.empty()) work_();  // no room for a big stack: run here
}

BigStackThreads::~BigStackThreads() {
    // The threads use work_, so they must end before the members are destroyed.
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

int RunOnBigStack(const std::function<int()>& work) {
    int result = kExitError;
    {
        // The lambda writes to a local variable, so result may be read only after the block has
        // ended and the thread is joined.
        BigStackThreads thread(1, [&] { result = work(); });
    }  // joined here
    return result;
}

}  // namespace zorstr
