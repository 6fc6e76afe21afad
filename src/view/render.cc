/*
 * Renders a whole display file into one string: the scanner walks the bytes and drives a writer
 * picked by the form, an HtmlWriter for the page and a TextWriter for the other three.
 */
#include "view/render.h"

#include "view/html_writer.h"
#include "view/text_writer.h"

namespace venkalo::view {
namespace {

TextForm textFormOf(OutputForm form) {
  switch (form) {
    case OutputForm::kAnsiCp437: return TextForm::kAnsiCp437;
    case OutputForm::kPlain: return TextForm::kPlain;
    // kHtml would land here too, but renderDisplayFile branches off before asking.
    default: return TextForm::kAnsi;
  }
}

}  // namespace

std::string renderDisplayFile(std::string_view bytes, OutputForm form,
                              std::string_view title) {
  std::string out;
  if (form == OutputForm::kHtml) {
    HtmlWriter writer(title, out);
    scanDisplayFile(bytes, writer);
  } else {
    TextWriter writer(textFormOf(form), out);
    scanDisplayFile(bytes, writer);
  }
  return out;
}

}  // namespace venkalo::view
