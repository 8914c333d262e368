#pragma once
// Applying the display options to the board and the control
// panel, and the model's start-up defaults that the first SetProp applies.

namespace k73 {

// Pushes the display options into the board (labels, ticket numbers, digit
// and stop-name colours and font) and re-applies the panel's backlight. A
// failure of a control access is thrown to the caller.
void SetProp();

// The model's start-up defaults: ticket-number labels on, their colours for
// the three backlight states, the built-in panel pictures; then SetProp.
void InitModelDefaults();

} // namespace k73
