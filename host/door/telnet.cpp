#include "host/door/telnet.h"

using namespace telnet;

namespace {

bool OursToOffer(uint8_t option) { return option == kEcho || option == kSga || option == kBinary; }
bool TheirsToTake(uint8_t option) {
  return option == kBinary || option == kNaws || option == kSga || option == kTerminalType;
}

void Say(std::string& out, uint8_t command, uint8_t option) {
  out += char(kIac);
  out += char(command);
  out += char(option);
}

}  // namespace

TelnetFilter::TelnetFilter() {
  us_[kEcho] = us_[kSga] = us_[kBinary] = Option::Asked;
  them_[kBinary] = them_[kNaws] = them_[kTerminalType] = Option::Asked;
}

std::string TelnetFilter::offer() const {
  std::string out;
  Say(out, kWill, kEcho);
  Say(out, kWill, kSga);
  Say(out, kWill, kBinary);
  Say(out, kDo, kBinary);
  Say(out, kDo, kNaws);
  Say(out, kDo, kTerminalType);
  return out;
}

bool TelnetFilter::answered() const {
  bool size_said = window.has_value() || them_[kNaws] == Option::Off;
  bool type_said = terminal_type.has_value() || them_[kTerminalType] == Option::Off;
  return size_said && type_said;
}

namespace {

using Option = OptionState;

// One side's option asked on or off by the caller, answered so that no two
// sides ever bounce the same question: a request for what was offered or
// asked is the agreement and needs no answer; what the program does not
// know is refused. `yes` and `no` are this side's answers (WILL and WONT,
// or DO and DONT).
void Answer(Option& o, bool on, bool known, uint8_t yes, uint8_t no, uint8_t option,
            std::string& answers) {
  if (on && !known) return Say(answers, no, option);
  if (on && o != Option::On) {
    if (o == Option::Off) Say(answers, yes, option);
    o = Option::On;
  } else if (!on && o != Option::Off) {
    if (o == Option::On) Say(answers, no, option);
    o = Option::Off;
  }
}

}  // namespace

void TelnetFilter::verb(uint8_t command, uint8_t option, std::string& answers) {
  if (command == kDo || command == kDont)
    return Answer(us_[option], command == kDo, OursToOffer(option), kWill, kWont, option, answers);
  bool was_on = them_[option] == Option::On;
  Answer(them_[option], command == kWill, TheirsToTake(option), kDo, kDont, option, answers);
  // The caller will say its terminal's type: it is asked for, once.
  if (option == kTerminalType && !was_on && them_[option] == Option::On && !terminal_type) {
    Say(answers, kSb, kTerminalType);
    answers += char(kSend);
    answers += char(kIac);
    answers += char(kSe);
  }
}

void TelnetFilter::subnegotiation() {
  if (sub_.size() == 5 && uint8_t(sub_[0]) == kNaws) {
    auto word = [&](size_t i) { return uint8_t(sub_[i]) << 8 | uint8_t(sub_[i + 1]); };
    WindowSize said{word(3), word(1)};
    window_changed = window_changed || !window || *window != said;
    window = said;
  }
  if (sub_.size() >= 2 && uint8_t(sub_[0]) == kTerminalType && uint8_t(sub_[1]) == kIs &&
      !terminal_type)
    terminal_type = sub_.substr(2);
  sub_.clear();
}

void TelnetFilter::receive(std::string_view bytes, std::string& data, std::string& answers) {
  for (char ch : bytes) {
    uint8_t b = uint8_t(ch);
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
          break;
        }
        // Without binary a CR travels as CR NUL or CR LF: one CR.
        if (after_cr_ && (b == 0 || b == '\n')) {
          after_cr_ = false;
          break;
        }
        after_cr_ = b == '\r' && !binary_in();
        data += ch;
        break;
      case State::Iac:
        state_ = State::Data;
        if (b == kIac) {
          after_cr_ = false;
          data += ch;  // the data byte 255
        } else if (b >= kWill && b <= kDont) {
          command_ = b;
          state_ = State::Verb;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        }  // other commands (NOP, GA, AYT, ...) ask nothing of the program
        break;
      case State::Verb:
        verb(command_, b, answers);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac)
          state_ = State::SubIac;
        else if (sub_.size() < 64)
          sub_ += ch;
        break;
      case State::SubIac:
        if (b == kIac) {  // a 255 inside, doubled
          if (sub_.size() < 64) sub_ += ch;
          state_ = State::Sub;
        } else {  // IAC SE ends it; any other command ends it as well
          subnegotiation();
          state_ = State::Data;
        }
        break;
    }
  }
}

std::string TelnetFilter::send(std::string_view data) const {
  std::string out;
  out.reserve(data.size() + 16);
  bool binary = binary_out();
  for (size_t i = 0; i < data.size(); ++i) {
    uint8_t b = uint8_t(data[i]);
    out += data[i];
    if (b == kIac) out += char(kIac);
    if (b == '\r' && !binary && (i + 1 == data.size() || data[i + 1] != '\n')) out += '\0';
  }
  return out;
}
