// SPDX-License-Identifier: GPL-3.0-or-later
// One vCard being read: its logical lines, what each property's parameters
// say, and its values decoded into text.
#pragma once

#include <cstddef>

#include "convert/byte_buffer.h"
#include "convert/vcard_line_reader.h"
#include "convert/vcard_lines.h"

// What the parameters of one property say.
struct PropertyFacts {
    PropertyView view;          // the property's parts
    PropertyKind kind;          // which property asked about by name it is
    long number;                // its line
    bool quotedPrintable;       // ENCODING=QUOTED-PRINTABLE or 2.1's bare form
    bool binary;                // base64 or binary data
    bool uri;                   // VALUE=uri (or 2.1's URL), or a URI where data could be
    bool preferred;             // PREF=1, TYPE=pref or 2.1's bare PREF
    bool typed;                 // it has a type other than pref
    const char* charset;        // CHARSET's value, or null
    std::size_t charsetLength;  // bytes of `charset`
    const char* xName;          // X-CONTACTS's NAME or X-CONTACTS-NAME, caret-escaped, or null
    std::size_t xNameLength;    // bytes of `xName`
};

// One logical line of a card, kept in the card's text.
struct CardLine {
    std::size_t offset;   // where it starts in the card's text
    std::size_t length;   // its bytes
    long number;          // its first physical line
    bool property;        // it is a property (it has a ':')
    PropertySpans spans;  // its parts, for a property, as split when it was read
    PropertyFacts facts;  // what it says: given by gatherFacts, unset before
    int label;            // the X-ABLabel line of its group, or -1: set by linkLabels
                          // (vcard_labels.h)
    bool labelling;       // an X-ABLabel line that labels another line of its group
};

// The lines of the card being read, and the buffers its fields are decoded in.
struct CardReading {
    ByteBuffer text;     // the card's logical lines, one after another
    CardLine* lines;     // heap array of `room` entries
    int count;           // lines kept
    int room;            // entries `lines` has room for
    long begin;          // the line of its BEGIN:VCARD
    bool allEscapes;     // 3.0 and 4.0 text escapes (2.1 has only \;)
    bool asciiText;      // no line of `text` has a byte from 0x80: keepLine keeps it
    bool plainText;      // the text is ASCII and read as UTF-8: a value without a
                         // transfer encoding or CHARSET is UTF-8 as it stands
    ByteBuffer decoded;  // room for a value whose transfer encoding or character set changed it
    TextSpan raw;        // a value after those: in `text` itself, or in `decoded`
    long rawLine;        // the line whose value `raw` holds; 0 for none
    ComponentPlaces components;  // where raw's first components lie
    bool componentsFound;        // `components` are raw's: false until componentValue finds them
    ByteBuffer unescaped;        // room for a value whose text escapes were undone
    TextSpan value;              // a value after its text escapes: in `raw`, or in `unescaped`
    ByteBuffer name;             // an attribute name being built
};

// Works out what each line of the complete card says, for factsOf, and
// whether the card's text is plain (see CardReading::plainText).
void gatherFacts(CardReading& card);
// The facts of the card's line `index`, kept in the card (handed back, not
// copied: a card's lines are asked about several times each); null for a
// line that is no property. Inline: the reader asks it in every walk over a
// card's lines.
inline const PropertyFacts* factsOf(const CardReading& card, int index) {
    return card.lines[index].property ? &card.lines[index].facts : nullptr;
}
// The whole value as text, in card.value; false when memory ran out.
bool textValue(CardReading& card, const PropertyFacts& facts);
// Component `which` (below kKeptComponents) of a structured value (N), as
// text, in card.value.
bool componentValue(CardReading& card, const PropertyFacts& facts, int which);
// The non-empty components of a structured value (ADR, ORG) joined with
// ", ", in card.value; card.name is used on the way.
bool joinedValue(CardReading& card, const PropertyFacts& facts);
// A TEL's number, without a tel: URI's scheme, in card.value.
bool telValue(CardReading& card, const PropertyFacts& facts);
// Appends the property's types other than pref, in ASCII lower case and
// joined by ',' in the order given; false when memory ran out.
bool appendTypes(ByteBuffer* buffer, const PropertyFacts& facts);
// Appends bytes in ASCII lower case; false when memory ran out.
bool appendLower(ByteBuffer* buffer, const char* bytes, std::size_t length);
// Appends a parameter value with its caret escapes (RFC 6868, and ^r for a
// CR) undone.
bool appendCaretDecoded(ByteBuffer* buffer, const char* bytes, std::size_t length);
// Keeps one logical line of the card being read with its split (`view`, into
// `line`; null for a line that is no property), and whether it is ASCII, as
// the line reader found as it read it; false when memory ran out.
bool keepLine(CardReading& card, const TextSpan& line, long number, const PropertyView* view,
              bool ascii);
// Releases the card's buffers and lines.
void releaseCard(CardReading& card);
