// The keys a user types while the program runs, sent down DOSBox's emulated serial
// line: DOSBox's COM1 connects to a socket we listen on, and KEYFEED.COM hands the
// bytes that arrive there to the program as keys. Listening first, on a port the
// system picks, leaves no race for a free port.
#pragma once

namespace dosbox {

class KeyLine {
public:
    explicit KeyLine(int from);  // the descriptor the keys come from; -1: no line
    KeyLine(const KeyLine&) = delete;
    KeyLine& operator=(const KeyLine&) = delete;
    ~KeyLine();
    int port() const { return port_; }  // on 127.0.0.1; 0 when no socket could be made
    void pass_on();                     // takes DOSBox's connection, sends what `from` has

private:
    int from_;
    int listener_ = -1;
    int line_ = -1;
    int port_ = 0;
};

} // namespace dosbox
