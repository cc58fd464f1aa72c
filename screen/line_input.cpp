#include "screen/line_input.h"

#include "errors/errors.h"
#include "screen/answer_reader.h"
#include "screen/console.h"
#include "screen/line_editor.h"

namespace {

// Steps 1 to 4 of every asking: prompt, question mark, the line, the line end.
// The prompt and the question mark start where the cursor stands, even
// near the row's end, and wrap at column 80.
std::string AskLine(Console& c, const std::string& prompt, bool question_mark, bool stay_on_line) {
  for (unsigned char ch : prompt) PrintChar(c, ch);
  if (question_mark) {
    PrintChar(c, '?');
    PrintChar(c, ' ');
  }
  EditedLine line = EditLine(c);
  if (!stay_on_line) LineEnd(c);
  return line.text;
}

void ShowRefusal(Console& c, Refusal refusal) {
  LineEnd(c);
  if (refusal == Refusal::Overflow) PrintLine(c, ErrorMessage(err::kOverflow));
  if (refusal == Refusal::TypeMismatch) PrintLine(c, ErrorMessage(err::kTypeMismatch));
  PrintLine(c, "Redo from start");
}

template <typename T, typename Reader>
T Input(Console& c, const std::string& prompt, bool question_mark, bool stay_on_line, Reader read) {
  for (;;) {
    Reading<T> answer = read(AskLine(c, prompt, question_mark, stay_on_line));
    if (answer.refusal == Refusal::None) return answer.value;
    ShowRefusal(c, answer.refusal);
  }
}

}  // namespace

std::string InputText(Console& c, const std::string& prompt, bool question_mark,
                      bool stay_on_line) {
  return Input<std::string>(c, prompt, question_mark, stay_on_line, ReadText);
}

int16_t InputNumber(Console& c, const std::string& prompt, bool question_mark, bool stay_on_line) {
  return Input<int16_t>(c, prompt, question_mark, stay_on_line, ReadNumber);
}
