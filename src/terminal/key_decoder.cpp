/*
 * Passes each byte or flush through parser_ and hands the parsed inputs to AppendPcKeyCodes in
 * order. The string overloads run the vector ones on a temporary list and keep only its kKey
 * codes.
 */
#include "terminal/key_decoder.h"

#include "terminal/pc_key_codes.h"

namespace {

void KeysOnly(const std::vector<KeyInput>& inputs, std::string& keys) {
  for (KeyInput input : inputs) {
    if (input.kind == KeyKind::kKey) keys.push_back(static_cast<char>(input.code));
  }
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, std::vector<KeyInput>& inputs) {
  // The parser appends, so without this the previous byte's keys would come out again.
  parsed_.clear();
  parser_.Feed(byte, parsed_);
  for (const TerminalInput& input : parsed_) AppendPcKeyCodes(input, inputs);
}

void KeyDecoder::Flush(std::vector<KeyInput>& inputs) {
  parsed_.clear();
  parser_.Flush(parsed_);
  for (const TerminalInput& input : parsed_) AppendPcKeyCodes(input, inputs);
}

void KeyDecoder::Feed(uint8_t byte, std::string& keys) {
  std::vector<KeyInput> inputs;
  Feed(byte, inputs);
  KeysOnly(inputs, keys);
}

void KeyDecoder::Flush(std::string& keys) {
  std::vector<KeyInput> inputs;
  Flush(inputs);
  KeysOnly(inputs, keys);
}
