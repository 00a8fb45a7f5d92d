#pragma once

// While one of these lives, the debug, info and warning messages that Qt raises on the same
// thread are dropped: a decoder inside Qt reports a damaged file by a warning on standard error
// ("libpng warning: ...") beside the error the reader raises, and the user is to read the one
// error only. Critical and fatal messages, and those of other threads, go on to the handler
// that was installed before. Nests; the handler behind it is installed once per process, on
// first use, in front of whatever handler the program had installed by then.
class QuietQtMessages {
 public:
  QuietQtMessages();
  ~QuietQtMessages();
  QuietQtMessages(const QuietQtMessages&) = delete;
  QuietQtMessages& operator=(const QuietQtMessages&) = delete;
};
