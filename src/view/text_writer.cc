/*
 * Receives characters and line ends from the scanner and appends them to the output string,
 * remembering in shown_ which colour the terminal has at that point. Every line end and the finish
 * go through resetColour, which clears that memory.
 */
#include "view/text_writer.h"

#include "view/cp437_glyph.h"
#include "view/sgr_sequence.h"

namespace venkalo::view {

void TextWriter::character(unsigned char byte, Colour colour) {
  // An empty shown_ differs from every colour, so the first character after a reset writes its
  // sequence even when the colour is the same as before.
  if (form_ != TextForm::kPlain && shown_ != colour) {
    SgrStyle style = form_ == TextForm::kAnsi ? SgrStyle::kModern : SgrStyle::kClassic;
    out_ += sgrSequence(colour, style);
    shown_ = colour;
  }
  if (form_ == TextForm::kAnsiCp437) {
    out_ += static_cast<char>(byte);
  } else {
    appendCharacter(out_, byte);
  }
}

void TextWriter::lineEnd(std::string_view bytes) {
  resetColour();
  out_ += form_ == TextForm::kAnsiCp437 ? bytes : "\n";
}

void TextWriter::finish() { resetColour(); }

void TextWriter::resetColour() {
  // With no colour set there is nothing to undo, which keeps empty lines and the plain form free
  // of sequences.
  if (!shown_) return;
  out_ += "\x1b[0m";
  shown_.reset();
}

}  // namespace venkalo::view
