// Client session with the instrument's control service: one TCP connection carrying text requests
// (property reads, property writes, command executions) and their replies, plus an optional
// communication log. No Qt; every failure reaches the caller as an exception with a text.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace instctl {

// Thrown by the cancellable read and write after a cancel request ran; what() is
// "Operation cancelled".
class operation_cancelled : public std::exception
{
public:
    ~operation_cancelled() override;
    const char* what() const noexcept override;
};

// One session to the instrument. Used by one thread at a time; all network operations block. Reads
// wait without a time limit for an instrument that is alive; one that vanished from the network is
// noticed by TCP keep-alive within about 30 s and fails the read. A line or reply over the bounds of
// line_protocol.h fails with its own text and closes the connection, as its unread rest would be
// taken for the next reply; later requests then fail with "Not connected". Texts are byte strings
// passed on unchanged (a text value carries its own double quotes, e.g. "\"AUTOMATIC\"").
class control_session
{
public:
    // Creates the closed session; only an allocation failure can throw.
    control_session();
    // Closes the log and the socket (without a log line and without reporting errors).
    virtual ~control_session();

    control_session(const control_session&) = delete;
    control_session& operator=(const control_session&) = delete;

    // Connects to "tcp://host:port", "//host:port" or "host:port" (port 20002 when omitted), reads
    // the identification line and the first prompt. An open connection is replaced without a log
    // line. A port that is not a number from 1 to 65535 is refused before anything else with a
    // std::runtime_error. Failures: boost::system::system_error (resolution, connect, keep-alive
    // options), std::runtime_error.
    void open(const std::string& address);
    // Closes the connection when there is one and logs "i Connection closed"; no-op when closed.
    void close();

    // Opens the communication log at path, truncated; an unwritable path is silently ignored (the
    // log stays closed). An open log is closed first.
    void open_log(const std::string& path);
    // Closes the communication log when it is open.
    void close_log();

    // Sends the property read "name"; value receives the final line's value exactly as received
    // (double quotes included). prompt and lines, when not null, receive the reply's prompt (ending
    // in ">") and its intermediate lines. Throws std::runtime_error("Not connected") when closed.
    void get_property(const std::string& name, std::string& value, std::string* prompt = nullptr,
        std::vector<std::string>* lines = nullptr);
    // Sends "name=value"; the reply's value is discarded, an error line throws its text.
    void set_property(const std::string& name, const std::string& value, std::string* prompt = nullptr,
        std::vector<std::string>* lines = nullptr);
    // Sends "name(arguments)" and reads its reply; result, when not null, receives the final line's
    // value. The reply is read even without result so that the next exchange stays in step; an
    // error line throws its text either way.
    void execute(const std::string& name, const std::string& arguments, std::string* result = nullptr,
        std::string* prompt = nullptr, std::vector<std::string>* lines = nullptr);

    // Queues a cancel request that the next cancellable read or write honours; safe from any thread.
    void cancel();

private:
    class impl;
    friend struct control_session_access; // lets the session's own tests reach the protocol layer
    impl* pimpl;
};

} // namespace instctl
