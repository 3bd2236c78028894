// The reply reading and the communication log, driven from in-memory bytes.
#include "line_protocol.h"

#include "byte_stream.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using instctl::comm_log;
using instctl::line_channel;

namespace {

// Copies the unread bytes of the buffer without consuming them.
std::string bufferText(boost::asio::streambuf& buffer)
{
    const auto data = buffer.data();
    return std::string(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
}

// The protocol state of a session with its log in a temporary folder.
struct Exchange
{
    // Members are built in declaration order, so the folder exists before the log opens, and the
    // channel, built last, gets the stream, buffer, lines, prompt and log it reads from and writes
    // to.
    Exchange(std::string input, std::size_t chunk, bool logging = true)
        : stream(std::move(input), chunk)
        , channel(stream, buffer, lines, prompt, log)
    {
        if (logging)
            log.open(logPath());
    }
    std::string logPath() const { return dir.file("log.txt"); }
    // Closes the log before reading the file, so anything written through the log afterward is
    // dropped.
    std::string logText()
    {
        log.close();
        return readFile(logPath());
    }

    TempDir dir;
    byte_stream stream;
    instctl::receive_buffer buffer;
    std::vector<std::string> lines;
    std::string prompt;
    comm_log log;
    line_channel<byte_stream> channel;
};

} // namespace

// Bytes are compared as signed values: 0x80 to 0xff are negative and so below 32, and a trailing
// run of them is trimmed like control bytes. Trimming stops at the first byte from 32 to 127.
TEST(SessionTrimLine, DropsTrailingBytesBelow32AsSignedBytes)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        { "abc\r", "abc" },
        { "abc\r\r\n\t", "abc" },
        { "abc\x80\xff\xc3", "abc" },
        { std::string("abc\0\x1f", 5), "abc" },
        { "\r", "" },
        { "\x90\x05", "" },
        { " a ", " a " }, // a blank is not below 32
        { "\x01\xff"
          "abc",
            "\x01\xff"
            "abc" }, // leading bytes stay
        { "x\x7f", "x\x7f" }, // 127 is positive as a signed byte
        { "", "" },
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        instctl::trim_line(text);
        EXPECT_EQ(text, c.out) << "input of " << c.in.size() << " bytes";
    }
}

// Each double quote toggles between inside and outside, and only a delimiter outside counts. In
// "\"\"=" the quotes close at index 1, so '=' is found at 2; an unclosed quote hides the rest of
// the text, giving -1.
TEST(SessionFindUnquoted, SkipsCharactersInsideDoubleQuotes)
{
    const struct
    {
        std::string text;
        int index;
    } cases[] = {
        { "A=B", 1 },
        { "\"a=b\"", -1 },
        { "\"a=b\"=c", 5 },
        { "\"\"=", 2 },
        { "\"unclosed=", -1 },
        { "", -1 },
        { "=", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(instctl::find_unquoted(c.text, '='), c.index) << c.text;
}

// For '*' the text is whatever follows the first unquoted '=', or empty if there is none; for '?'
// and '\\' it is the whole rest of the line, equals signs included.
TEST(SessionParseReplyLine, SplitsStatusAndText)
{
    const struct
    {
        std::string line;
        char status;
        std::string text;
    } cases[] = {
        { "*INST_IDENT=\"VZ-400 x\"", '*', "\"VZ-400 x\"" },
        { "*", '*', "" },
        { "*NAME", '*', "" },
        { "*\"a=b\"", '*', "" },
        { "*P=\"a=b\"=c", '*', "\"a=b\"=c" },
        { "*\"a=b\" x=c=d", '*', "c=d" },
        { "*NAME=", '*', "" },
        { "?Invalid value", '?', "Invalid value" },
        { "?", '?', "" },
        { "\\Line start = 30", '\\', "Line start = 30" },
        { "\\", '\\', "" },
    };
    for (const auto& c : cases) {
        char status = 0;
        // Preset so that an empty result shows the text was overwritten rather than left alone.
        std::string text = "stale";
        instctl::parse_reply_line(c.line, status, text);
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
}

TEST(SessionParseReplyLine, RejectsOtherStatusBytes)
{
    // An empty line, a leading blank and a prompt are all rejected with the same message.
    for (const std::string line : { "", "x", " *A=1", "VZ-400>", ">" }) {
        char status = 1;
        std::string text;
        try {
            instctl::parse_reply_line(line, status, text);
            ADD_FAILURE() << "accepted \"" << line << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown identifier");
        }
    }
}

// The same bytes delivered one at a time, in small chunks or at once give the same reply, and the
// bytes after the prompt stay buffered for the next exchange.
class SessionReadReply : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SessionReadReply, SameResultWhateverThePacketSizes)
{
    // Three intermediate lines (the middle one empty), the final line, the prompt, and then the
    // start of the next reply.
    Exchange x("\\first\r\n\\\r\n\\third = 3\r\n*NAME=\"v=1\"\r\nVZ-400>*NEXT=2\r\nVZ", GetParam());
    EXPECT_EQ(x.channel.read_reply(), "\"v=1\"");
    EXPECT_EQ(x.lines, (std::vector<std::string> { "first", "", "third = 3" }));
    EXPECT_EQ(x.prompt, "VZ-400>");
    // Whatever the chunk size, the bytes left in the buffer plus those still unread on the stream
    // are exactly the bytes after the prompt.
    EXPECT_EQ(bufferText(x.buffer) + x.stream.input.substr(x.stream.pos), "*NEXT=2\r\nVZ");
    EXPECT_EQ(x.logText(), "< \\first\n< \\\n< \\third = 3\n< *NAME=\"v=1\"\n< VZ-400\n");
}

INSTANTIATE_TEST_SUITE_P(Chunks, SessionReadReply, ::testing::Values(1, 2, 7, 4096));

TEST(SessionReadReplyStream, CoalescedRepliesAreTakenWithoutFurtherReads)
{
    // With 4096-byte chunks, the first read brings in all three replies at once.
    Exchange x("*A=1\r\nP>\\l\r\n*B=2\r\nP>?bad thing\r\nQ>", 4096);
    EXPECT_EQ(x.channel.read_reply(), "1");
    const int readsAfterFirst = x.stream.reads;
    EXPECT_EQ(x.channel.read_reply(), "2");
    // lines holds only the current reply's intermediate line.
    EXPECT_EQ(x.lines, std::vector<std::string> { "l" });
    try {
        x.channel.read_reply();
        FAIL() << "error line accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad thing");
    }
    // The error reply was read to its end, prompt included, before the throw.
    EXPECT_EQ(x.prompt, "Q>");
    // lines was cleared for the error reply, and no further read was needed.
    EXPECT_TRUE(x.lines.empty());
    EXPECT_EQ(x.stream.reads, readsAfterFirst);
    EXPECT_EQ(bufferText(x.buffer), "");
}

TEST(SessionReadReplyStream, UnknownIdentifierLeavesTheRestOfTheReplyUnread)
{
    // One byte per read, so the rejection can stop reading right after the empty line.
    Exchange x("\r\n*A=1\r\nP>", 1);
    try {
        x.channel.read_reply();
        FAIL() << "empty line accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown identifier");
    }
    // The carriage return of the empty line reached neither the text nor the log.
    EXPECT_EQ(x.logText(), "< \n");
    // The next exchange takes the rest as its reply.
    EXPECT_EQ(x.channel.read_reply(), "1");
}

TEST(SessionReadReplyStream, EndOfStreamMidReplyIsASystemError)
{
    // The final line has no line end, so the stream ends before the reply is complete.
    Exchange x("\\a\r\n*A=1", 3);
    try {
        x.channel.read_reply();
        FAIL() << "incomplete reply accepted";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::eof);
    }
    // Only complete lines are logged.
    EXPECT_EQ(x.logText(), "< \\a\n");
}

TEST(SessionReadReplyStream, StoppedPeerIsASystemErrorThatSaysSo)
{
    Exchange x("\\a\r\n*A=", 3);
    // The stream reports a timeout at its end instead of end of file.
    x.stream.endError = boost::asio::error::timed_out;
    try {
        x.channel.read_reply();
        FAIL() << "incomplete reply accepted";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::timed_out);
        EXPECT_EQ(std::string(e.what()), "The instrument stopped answering: " + e.code().message());
    }
}

// A line that never ends and a reply that never finishes fail once they pass their bound, having
// read no more than the bound from the stream, as the one kind of error that leaves the stream out
// of step; anything up to the bound is taken as usual.
TEST(SessionReadReplyStream, LineAndReplyBounds)
{
    const std::size_t lineMax = instctl::max_line_bytes;
    // Two bytes of "*=", lineMax - 3 bytes and the line feed add up to exactly lineMax.
    const std::string longest(lineMax - 3, 'v'); // with "*=" and the line feed: the whole bound
    const std::string prompt = "\r\nP>";
    std::string manyLines;
    // Exactly max_reply_lines intermediate lines, which is still allowed.
    for (std::size_t i = 0; i < instctl::max_reply_lines; ++i)
        manyLines += "\\\r\n";
    const std::string bigLine = "\\" + std::string(lineMax - 3, 'b') + "\r\n";
    std::string bigReply;
    while (bigReply.size() <= instctl::max_reply_bytes)
        bigReply += bigLine;

    const struct
    {
        const char* name;
        std::string input;
        std::string error; // empty: the reply is taken
    } cases[] = {
        { "longest line", "*=" + longest + "\n" + "P>", "" },
        { "line one byte over", "*=" + longest + "v\n" + "P>",
            "Line from the instrument longer than 1048576 bytes" },
        { "line that never ends", std::string(3 * lineMax, 'x'),
            "Line from the instrument longer than 1048576 bytes" },
        { "most lines", manyLines + "*A=1" + prompt, "" },
        { "one line too many", manyLines + "\\\r\n*A=1" + prompt,
            "Reply from the instrument longer than 100000 lines" },
        { "lines too long together", bigReply + "*A=1" + prompt,
            "Reply from the instrument longer than 16777216 bytes" },
    };
    for (const auto& c : cases) {
        // 64 KiB reads are small next to the bounds, so several reads come before a bound trips.
        Exchange x(c.input, 64 * 1024);
        try {
            x.channel.read_reply();
            EXPECT_EQ(c.error, "") << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error) << c.name;
            // The bound failures have their own exception type, thrown as a runtime_error.
            EXPECT_NE(dynamic_cast<const instctl::oversized_reply*>(&e), nullptr) << c.name;
            const std::string log = x.logText();
            // The last log entry is the failure message.
            EXPECT_EQ(log.substr(log.rfind('!')), "! " + c.error + "\n") << c.name;
        }
        // Buffer and line list stay within their bounds whether the reply is taken or refused.
        EXPECT_LE(x.buffer.size(), lineMax) << c.name;
        EXPECT_LE(x.lines.size(), instctl::max_reply_lines) << c.name;
    }
}

TEST(SessionReadReplyStream, HighBytesAtLineEndAreTrimmedFromValueAndLog)
{
    // The high bytes before the line end are trimmed; the \x80 before '>' is trimmed from the
    // prompt text, which keeps its '>'.
    Exchange x("*A=\"x\"\xfe\xff\r\nP\x80>", 5);
    EXPECT_EQ(x.channel.read_reply(), "\"x\"");
    EXPECT_EQ(x.prompt, "P>");
    EXPECT_EQ(x.logText(), "< *A=\"x\"\n< P\n");
}

TEST(SessionWriteLine, SendsCarriageReturnAndLogsAfterWriting)
{
    Exchange x("", 1);
    x.channel.write_line("CAM_AUTOSTART=\"OFF\"");
    // The line is sent with a carriage return appended.
    EXPECT_EQ(x.stream.written, "CAM_AUTOSTART=\"OFF\"\r");
    x.stream.refuseWrites = true;
    try {
        x.channel.write_line("MEAS_START()");
        FAIL() << "failed write reported as done";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot write to socket");
    }
    // The line is logged only after it was written; the refused write logs only its failure.
    EXPECT_EQ(x.logText(), "> CAM_AUTOSTART=\"OFF\"\n! Cannot write to socket\n");
}

TEST(SessionTakeLine, WithoutDelimiterInTheBufferFailsAndLogs)
{
    Exchange x("", 1);
    // Writing through an ostream over the streambuf puts the bytes straight into the receive
    // buffer.
    std::ostream(&x.buffer) << "partial";
    std::string line;
    EXPECT_THROW(instctl::take_line(x.buffer, x.log, line, '\n'), std::runtime_error);
    // The failed take leaves the partial bytes in the buffer.
    EXPECT_EQ(bufferText(x.buffer), "partial");
    EXPECT_EQ(x.logText(), "! Cannot read line from socket\n");
}

TEST(SessionCommLog, ClosedLogWritesNothingAndReopeningTruncates)
{
    TempDir dir;
    const std::string path = dir.file("log.txt");
    comm_log log;
    // Writes before any open are dropped and create no file.
    log.write("i dropped");
    EXPECT_FALSE(std::filesystem::exists(path));

    log.open(dir.file("missing-folder/log.txt")); // cannot be opened: silently closed
    EXPECT_FALSE(log.is_open());
    log.write("i dropped too");

    log.open(path);
    log.write("i one");
    EXPECT_EQ(readFile(path), "i one\n"); // flushed at once
    log.open(path); // same path again: closed, then truncated
    log.write("i two");
    log.close();
    log.write("i after close");
    EXPECT_EQ(readFile(path), "i two\n");
}
