#pragma once

class QAbstractScrollArea;

// Scroll bars whose thumb reads as the thumb. The default style paints the thumb in the light
// button colour over a darker track, so a long thumb looks like the track and the short stretch
// of track left beside it looks like a thumb at the other end. Here the thumb is a darker
// rounded bar on the window colour, in both light and dark palettes.
namespace ScrollBarLook {

// Gives both scroll bars of the area that look.
void apply(QAbstractScrollArea *area);

} // namespace ScrollBarLook
