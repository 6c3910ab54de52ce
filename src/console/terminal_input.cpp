// SPDX-License-Identifier: GPL-3.0-or-later
// Line editing at a terminal: the prompt on the current line, the buffer of
// the edited line that console reads draw from, the histories of the prompt
// kinds and Tab completion of file names and last names.
#include "console/terminal_input.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <readline/tilde.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console/screen_text.h"
#include "console/session_signals.h"
#include "format/heap.h"
#include "format/records.h"

namespace {

// What terminalEditing decided.
constexpr int kUndecided = 0;
constexpr int kEditing = 1;  // both standard streams are terminals
constexpr int kPlain = 2;    // console reads use stdio alone

constexpr int kHistoryKinds = 7;       // kPromptCommand to kPromptFileName
constexpr int kHistoryLength = 200;    // lines kept per history, the oldest dropped
constexpr int kPromptTailSize = 1024;  // bytes of the current line kept as the prompt
constexpr char kNoWordBreaks[] = "";   // the whole line is the word to complete
constexpr int kRubout = 0x7f;          // DEL: no, at readline's question before a listing
constexpr int kAbortKey = 0x07;        // Ctrl-G: no, as well

// One kind's history: the lines typed at its prompts, oldest first.
struct History {
    char* lines[kHistoryLength];  // heap texts owned here
    int count;                    // lines held
};

// Module state.
int editingMode = kUndecided;     // written by terminalEditing
int promptKind = kPromptCommand;  // the last prompt's kind; written by printPrompt
// What has been printed since the cursor was last at the start of a line:
// the prompt that readline redraws. Written by notePrinted and refillFromTerminal.
char promptTail[kPromptTailSize];
std::size_t promptTailLength = 0;  // written with promptTail
// The edited line being read, readline's own block with its NUL replaced by
// the newline; written by refillFromTerminal and releaseTerminalInput, read
// by terminalByte.
char* lineBuffer = nullptr;
std::size_t lineLength = 0;  // written with lineBuffer
// The next byte to hand out; written by refillFromTerminal and terminalByte.
std::size_t linePosition = 0;
History histories[kHistoryKinds];  // written by rememberLine and releaseTerminalInput
// Gives the first contact of the list whose last names complete; written by
// setLastNameSource.
const Contact* (*lastNameSource)() = nullptr;
// The next contact that last-name completion looks at; written by nextLastName.
const Contact* completionCursor = nullptr;

// Appends printed text to the current line's tail. Only the end of an
// overlong line is kept: readline then redraws a shorter prompt, which is
// still better than none.
void notePrinted(const char* text) {
    const char* lineStart = std::strrchr(text, '\n');
    if (lineStart != nullptr) {
        promptTailLength = 0;
        text = lineStart + 1;
    }
    std::size_t length = std::strlen(text);
    if (length >= kPromptTailSize) {
        text += length - (kPromptTailSize - 1);
        length = kPromptTailSize - 1;
    }
    if (promptTailLength + length >= kPromptTailSize) {
        std::size_t keep = kPromptTailSize - 1 - length;
        std::memmove(promptTail, promptTail + promptTailLength - keep, keep);
        promptTailLength = keep;
    }
    std::memcpy(promptTail + promptTailLength, text, length);
    promptTailLength += length;
    promptTail[promptTailLength] = '\0';
}

// The history of the prompt kind, or null for a kind without one.
History* historyOf(int kind) {
    if (kind == kPromptFindName) {
        return &histories[kPromptLastName];
    }
    if (kind < 0 || kind >= kHistoryKinds) {
        return nullptr;
    }
    return &histories[kind];
}

// Adds a typed line to the prompt kind's history; false when it was not
// kept (empty, a repeat of the last one, no memory).
bool rememberLine(int kind, const char* line) {
    History* history = historyOf(kind);
    if (history == nullptr || line[0] == '\0') {
        return false;
    }
    if (history->count > 0 && std::strcmp(history->lines[history->count - 1], line) == 0) {
        return false;
    }
    std::size_t size = std::strlen(line) + 1;
    auto* copy = static_cast<char*>(heapAllocate(size));
    if (copy == nullptr) {
        return false;  // the line is still read; only its recall is lost
    }
    std::memcpy(copy, line, size);
    if (history->count == kHistoryLength) {
        heapRelease(history->lines[0]);
        std::memmove(history->lines, history->lines + 1,
                     sizeof(history->lines[0]) * (kHistoryLength - 1));
        --history->count;
    }
    history->lines[history->count++] = copy;
    return true;
}

// Gives readline the prompt kind's history, for Up and Down.
void loadHistory(int kind) {
    clear_history();
    const History* history = historyOf(kind);
    if (history == nullptr) {
        return;
    }
    for (int i = 0; i < history->count; ++i) {
        add_history(history->lines[i]);
    }
}

// Completion generator over the last names in the list that begin with
// `text`, each distinct name once. The list is in last-name order, so the
// names that match stand together. Readline frees what it is given, so each
// is malloc's copy, not the seam's; a failed copy ends the matches.
char* nextLastName(const char* text, int state) {
    if (state == 0) {
        completionCursor = lastNameSource != nullptr ? lastNameSource() : nullptr;
    }
    std::size_t length = std::strlen(text);
    while (completionCursor != nullptr) {
        const Contact* contact = completionCursor;
        completionCursor = contact->next;
        if (std::strncmp(contact->last, text, length) != 0) {
            continue;
        }
        if (completionCursor != nullptr &&
            std::strcmp(completionCursor->last, contact->last) == 0) {
            continue;  // the same name follows: give it once, with the last of its group
        }
        return strdup(contact->last);
    }
    return nullptr;
}

// The file names that complete `text`. The program opens a name as typed,
// so a leading "~" is replaced by the home folder it stands for.
char** completeFileName(const char* text) {
    if (text[0] != '~') {
        return rl_completion_matches(text, rl_filename_completion_function);
    }
    char* expanded = tilde_expand(text);
    if (expanded == nullptr) {
        return nullptr;
    }
    char** matches = rl_completion_matches(expanded, rl_filename_completion_function);
    std::free(expanded);  // readline's own block
    return matches;
}

// Readline's completion hook: file names at the file-name prompts, last
// names at the search and remove prompts, as typed (no quoting, nothing
// appended after a whole name).
char** completeLine(const char* text, int /*start*/, int /*end*/) {
    rl_attempted_completion_over = 1;
    rl_completion_append_character = '\0';
    rl_filename_quoting_desired = 0;
    if (promptKind == kPromptFileName) {
        return completeFileName(text);
    }
    if (promptKind == kPromptFindName) {
        return rl_completion_matches(text, nextLastName);
    }
    return nullptr;
}

// The signals readline handles while it reads a line, and the session's:
// all are blocked between a look at the flags and the wait for a key, which
// unblocks them atomically.
sigset_t keySignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGALRM, SIGTSTP, SIGTTIN,
                       SIGTTOU, SIGWINCH}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

// Draws the prompt and the line being edited again on the cursor's line,
// after the program was stopped (Ctrl-Z) and continued (fg): the shell has
// written its own lines meanwhile.
void redrawLine() {
    rl_on_new_line();
    rl_clear_visible_line();
    rl_forced_update_display();
}

// Lets readline act on the signal it caught (for Ctrl-C: "^C" echoed, the
// line's state freed and the signal handed on to the session's handler; for
// Ctrl-Z: the terminal restored and the program stopped). False when the
// line being edited is to be given up for a session signal.
bool actOnSignal() {
    int signal = rl_pending_signal();
    if (signal != 0) {
        rl_check_signals();
        if (signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) {
            redrawLine();
        }
    }
    return !sessionSignalPending();
}

// Readline's key reader: one byte of the terminal, waiting with the signals
// unblocked only inside pselect, so that no signal can slip in between a
// look at the flags and the wait. READERR gives up the line at once (readline
// returns null); EOF at the end of the terminal's input.
int readTerminalKey(FILE* stream) {
    int fd = fileno(stream);
    sigset_t signals = keySignals();
    for (;;) {
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &signals, &previous);
        bool quiet = rl_pending_signal() == 0 && !sessionSignalPending();
        int ready = 0;
        if (quiet) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            ready = pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &previous);
        }
        int waitError = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (!quiet || (ready < 0 && waitError == EINTR)) {
            if (!actOnSignal()) {
                return READERR;
            }
            continue;
        }
        unsigned char key = 0;
        ssize_t got = read(fd, &key, 1);
        if (got == 1) {
            return key;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return EOF;
    }
}

// A malloc'd copy of a candidate as the screen shows it (see screen_text.h);
// null when there is no memory.
char* shownCopy(const char* text) {
    std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(shownLength(text, length) + 1));
    if (copy != nullptr) {
        *copyShown(copy, text, length) = '\0';
    }
    return copy;
}

// Asks readline's question before a long listing; true for y, Y or a blank.
bool listingWanted(int count) {
    rl_crlf();
    std::fprintf(rl_outstream, "Display all %d possibilities? (y or n)", count);
    std::fflush(rl_outstream);
    for (;;) {
        int key = rl_read_key();
        if (key == 'y' || key == 'Y' || key == ' ') {
            return true;
        }
        if (key == 'n' || key == 'N' || key == kRubout || key == kAbortKey || key < 0) {
            return false;
        }
        rl_ding();
    }
}

// Readline's listing of the candidates of a Tab, as readline lists them but
// with control bytes shown as '?': a file's name is data, not a command to
// the terminal. `matches[0]` is their common start, `count` follow it.
void listMatches(char** matches, int count, int longest) {
    if (rl_completion_query_items > 0 && count >= rl_completion_query_items &&
        !listingWanted(count)) {
        rl_crlf();
        rl_forced_update_display();
        return;
    }
    auto** shown =
        static_cast<char**>(std::calloc(static_cast<std::size_t>(count) + 2, sizeof(char*)));
    bool copied = shown != nullptr;
    for (int i = 0; copied && i <= count; ++i) {
        shown[i] = shownCopy(matches[i]);
        copied = shown[i] != nullptr;
    }
    if (copied) {
        rl_display_match_list(shown, count, longest);
    }
    for (int i = 0; shown != nullptr && i <= count; ++i) {
        std::free(shown[i]);
    }
    std::free(static_cast<void*>(shown));
    rl_forced_update_display();
}

// Sets readline up once: the terminal's own streams, the whole line as the
// word to complete, and no file name completion of its own. Bracketed paste
// is turned off after the user's inputrc is read: with it, readline ends
// the line itself at Ctrl-D, and only sometimes, while the dialogue must
// know where the cursor stands; a pasted text then reads as typed lines.
bool setUpReadline() {
    rl_readline_name = "contacts";
    rl_instream = stdin;
    rl_outstream = stdout;
    if (rl_initialize() != 0) {
        return false;
    }
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_completer_word_break_characters = kNoWordBreaks;
    rl_attempted_completion_function = completeLine;
    rl_getc_function = readTerminalKey;
    rl_completion_display_matches_hook = listMatches;
    using_history();
    return true;
}

// Reads one edited line after the prompt already on the screen and makes it,
// with its newline, the line buffer; false at Ctrl-D on an empty line or at
// the end of the terminal's input.
bool refillFromTerminal() {
    std::fflush(stdout);
    bool completes = promptKind == kPromptFileName || promptKind == kPromptFindName;
    rl_bind_key('\t', completes ? rl_complete : rl_insert);
    loadHistory(promptKind);
    rl_already_prompted = 1;
    char* line = readline(promptTail);
    if (line == nullptr) {
        return false;
    }
    promptTailLength = 0;  // the typed line ended with the user's Enter
    promptTail[0] = '\0';
    rememberLine(promptKind, line);
    std::size_t length = std::strlen(line);
    line[length] = '\n';    // in place of the NUL: the buffer has its length
    std::free(lineBuffer);  // the line before, readline's block too
    lineBuffer = line;
    lineLength = length + 1;
    linePosition = 0;
    return true;
}

}  // namespace

void printPrompt(int kind, const char* text) {
    promptKind = kind;
    printPromptMore(text);
}

void printPromptMore(const char* text) {
    std::fputs(text, stdout);
    notePrinted(text);
}

// Decided at the first call, for the whole run.
bool terminalEditing() {
    if (editingMode == kUndecided) {
        editingMode = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 ? kEditing : kPlain;
        if (editingMode == kEditing && !setUpReadline()) {
            editingMode = kPlain;
        }
    }
    return editingMode == kEditing;
}

// An empty buffer is refilled with one edited line and its newline; EOF for
// Ctrl-D on an empty line or the end of the terminal's input.
int terminalByte() {
    if (linePosition == lineLength && !refillFromTerminal()) {
        return EOF;
    }
    return static_cast<unsigned char>(lineBuffer[linePosition++]);
}

void noteLineTyped() {
    promptTailLength = 0;
    promptTail[0] = '\0';
}

void dropEditedLine() {
    linePosition = lineLength;
}

bool finishPromptLine() {
    if (promptTailLength == 0) {
        return false;
    }
    printPromptMore("\n");
    return true;
}

void setLastNameSource(const Contact* (*first)()) {
    lastNameSource = first;
}

void releaseTerminalInput() {
    for (History& history : histories) {
        for (int i = 0; i < history.count; ++i) {
            heapRelease(history.lines[i]);
        }
        history.count = 0;
    }
    std::free(lineBuffer);
    lineBuffer = nullptr;
    lineLength = 0;
    linePosition = 0;
    if (editingMode == kEditing) {
        clear_history();
    }
}
