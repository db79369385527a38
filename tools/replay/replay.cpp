// Replay files: parsing, reading and writing the text form. Playing one
// through the level loader and the simulation lives in replay_play.cpp.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "tools/replay/replay.h"

static const char REPLAY_HEADER[] = "vortexroll-replay 1";
// No valid line comes near this; longer ones are rejected before parsing.
static const size_t REPLAY_MAX_LINE = 200;

// Fills `error` with "line N: what" and returns false.
static bool fail_line(std::string *error, int line, const char *what)
{
    char message[160];
    snprintf(message, sizeof message, "line %d: %s", line, what);
    *error = message;
    return false;
}

// Splits a line at spaces and tabs into at most `max` words; false when
// there are more.
static bool split_words(const std::string &line, std::vector<std::string> *words, size_t max)
{
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i == line.size())
            break;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            end++;
        if (words->size() == max)
            return false;
        words->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// Reads a decimal count of at most 10 digits in [min, max]; no sign.
static bool parse_number(const std::string &word, int64_t min, int64_t max, int64_t *value)
{
    if (word.empty() || word.size() > 10)
        return false;
    int64_t v = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    if (v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Reads "-" or a set of the letters L R U D, each at most once.
static bool parse_held(const std::string &word, int32_t *held)
{
    if (word == "-") {
        *held = 0;
        return true;
    }
    int32_t bits = 0;
    for (char ch : word) {
        int32_t bit = ch == 'L' ? REPLAY_LEFT : ch == 'R' ? REPLAY_RIGHT
                    : ch == 'U' ? REPLAY_UP : ch == 'D' ? REPLAY_DOWN : 0;
        if (bit == 0 || (bits & bit))
            return false;
        bits |= bit;
    }
    *held = bits;
    return !word.empty();
}

// Parses the level line's words into the replay.
static bool parse_level_line(const std::vector<std::string> &words, Replay *replay)
{
    int64_t n;
    if (words.size() != 2 || words[0] != "level" || !parse_number(words[1], 0, INT32_MAX, &n))
        return false;
    replay->level_number = (int32_t)n;
    return true;
}

// What parse_replay has gathered so far.
struct ReplayReading {
    Replay replay;
    bool have_level;
    int64_t total_steps;
};

// Takes one line after the header; returns null, or why the line is bad.
static const char *parse_line(const std::string &line, ReplayReading *parse)
{
    if (line.size() > REPLAY_MAX_LINE)
        return "line too long";
    if (line.find('\0') != std::string::npos)
        return "NUL byte in line";
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
        return nullptr;
    std::vector<std::string> words;
    if (!split_words(line, &words, 2))
        return "too many words";
    if (!parse->have_level) {
        if (!parse_level_line(words, &parse->replay))
            return "expected \"level N\"";
        parse->have_level = true;
        return nullptr;
    }
    int64_t steps;
    int32_t held;
    if (words.size() != 2 || !parse_number(words[0], 1, REPLAY_MAX_STEPS, &steps))
        return "expected a step count from 1 and directions";
    if (!parse_held(words[1], &held))
        return "directions must be \"-\" or letters of LRUD, each once";
    parse->total_steps += steps;
    if (parse->total_steps > REPLAY_MAX_STEPS)
        return "replay holds too many steps";
    parse->replay.runs.push_back({(int32_t)steps, held});
    return nullptr;
}

bool parse_replay(const std::string &text, Replay *replay, std::string *error)
{
    ReplayReading parse = {{0, {}}, false, 0};
    size_t pos = 0;
    int line_number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        line_number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const char *fault = line_number == 1 ? (line == REPLAY_HEADER ? nullptr : "not a vortexroll-replay 1 file")
                                             : parse_line(line, &parse);
        if (fault)
            return fail_line(error, line_number, fault);
    }
    if (line_number == 0)
        return fail_line(error, 1, "not a vortexroll-replay 1 file");
    if (!parse.have_level)
        return fail_line(error, line_number, "no \"level N\" line");
    *replay = parse.replay;
    return true;
}

// Stops the reading of a replay one byte past REPLAY_MAX_BYTES.
static const char *watch_replay_size(void *context, const uint8_t *, size_t size)
{
    size_t *seen = (size_t *)context;
    *seen += size;
    return *seen > REPLAY_MAX_BYTES ? "replay larger than 1 MiB" : nullptr;
}

bool read_replay(const char *path, Replay *replay, std::string *error)
{
    // Through the game's own reader: a FIFO or a device is refused at once,
    // and the reading stops past the limit.
    uint8_t *data = nullptr;
    size_t size = 0, seen = 0;
    const char *reason = nullptr;
    int32_t read = platform_read_file(path, watch_replay_size, &seen, &data, &size, &reason);
    std::string text = data ? std::string((const char *)data, size) : std::string();
    free(data);
    // The caller names the file, escaped for its messages.
    if (read == FILE_MISSING)
        *error = "cannot open it: no such file";
    else if (read != FILE_READ && seen > REPLAY_MAX_BYTES)
        *error = reason;
    else if (read != FILE_READ)
        *error = std::string("cannot read it: ") + reason;
    return read == FILE_READ && parse_replay(text, replay, error);
}

std::string format_replay(const Replay &replay)
{
    std::string text = std::string(REPLAY_HEADER) + "\n";
    char line[64];
    snprintf(line, sizeof line, "level %d\n", (int)replay.level_number);
    text += line;
    for (const ReplayRun &run : replay.runs) {
        char dirs[5];
        int n = 0;
        if (run.held & REPLAY_LEFT)
            dirs[n++] = 'L';
        if (run.held & REPLAY_RIGHT)
            dirs[n++] = 'R';
        if (run.held & REPLAY_UP)
            dirs[n++] = 'U';
        if (run.held & REPLAY_DOWN)
            dirs[n++] = 'D';
        if (n == 0)
            dirs[n++] = '-';
        dirs[n] = '\0';
        snprintf(line, sizeof line, "%d %s\n", (int)run.steps, dirs);
        text += line;
    }
    return text;
}

void append_replay_steps(Replay *replay, int32_t held, int32_t steps)
{
    if (steps <= 0)
        return;
    if (!replay->runs.empty()) {
        ReplayRun &last = replay->runs.back();
        if (last.held == held && (int64_t)last.steps + steps <= REPLAY_MAX_STEPS) {
            last.steps += steps;
            return;
        }
    }
    replay->runs.push_back({steps, held});
}
