// The contact store and console input: the records, their memory, the ordered
// list and the interactive operations on it, and the checked line readers.
#pragma once

#include <cstdio>

// One extra name/value pair of a contact, held by value in its contact's array.
struct attribute {
    char* name;   // the attribute's name; owned by the contact
    char* value;  // the attribute's value; owned by the contact
};

// One contact. It owns its three texts, its attribute array and the texts of
// every entry; `next` and `previous` own nothing.
struct Contact {
    char* first;        // first name
    char* last;         // last name: the key of the list's order
    char* phone;        // phone number, kept as text
    int attrsize;       // number of entries in `list`, 0 to kMaxAttributes
    attribute* list;    // the attributes in entry order; null exactly when attrsize is 0
    Contact* next;      // following contact in the list, null for the last
    Contact* previous;  // preceding contact in the list, null for the first
};

constexpr int kMaxAttributes = 25;  // most attributes one contact can have

// Operation codes of Contacts.
constexpr int kAddContact = 0;
constexpr int kRemoveContact = 1;
constexpr int kSearchContacts = 2;
constexpr int kDisplayContacts = 3;

// Operation codes of editHead.
constexpr int kHeadMakeOnly = 0;     // ptr becomes the only contact
constexpr int kHeadPushFront = 1;    // ptr goes in front of the first contact
constexpr int kHeadLinkSecond = 2;   // the first contact's next becomes ptr
constexpr int kHeadRemoveFirst = 3;  // the first contact is unlinked and released (ptr null)
constexpr int kHeadGet = 4;          // hands back the first contact

// Line buffer sizes passed to readstring and freadstring: the text, its
// newline (console only) and the terminating NUL.
constexpr int kNameLineSize = 26;      // names and attribute values: 24 typed characters
constexpr int kPhoneLineSize = 21;     // phone numbers: 19 typed characters
constexpr int kFileNameLineSize = 30;  // the file to load: 28 typed characters
constexpr int kFileTextSize = 26;      // a name or value in the contacts file: 25 characters
constexpr int kFilePhoneSize = 20;     // a phone number in the contacts file: 19 characters

// --- Records -----------------------------------------------------------------

// Builds an unlinked contact that takes over the texts and the array it is
// given; null after "Error allocating memory\n", and they stay the caller's.
Contact* createContact(char* frst, char* lst, char* phn, attribute* data, int num);
// Releases a contact, unlinked first by the caller, with everything it owns.
void freeContact(Contact* ptr);
// Releases the name and the value of one attribute entry (not the entry).
void freeAttributes(attribute* ptr);
// Allocates (from null) or resizes an attribute array to `size` entries; null
// after "Error allocating memory.\n", with `attr` left as it was.
attribute* attrAlloc(attribute* attr, int size);
// Allocates (from null) or resizes a text buffer to `size` bytes; null after
// "Error Allocating memory\n", with `str` left as it was.
char* strAlloc(char* str, int size);

// --- The ordered list --------------------------------------------------------

// The contact commands: add `temp` (or a contact typed in when it is null),
// remove, search or display, by `flag`. The list takes over an added contact.
void Contacts(int flag, Contact* temp);
// The keeper of the list's first contact; see the kHead codes.
Contact* editHead(Contact* ptr, int x);
// Places a contact by last name in a list that holds at least one contact.
void insertContact(Contact* newcontact);
// Asks for a last name and removes the first contact bearing it; 1 if removed.
int removeContact();
// The first contact in list order whose last name is `last`, or null.
Contact* findContact(const char* last);
// Adds a batch of contacts, taking them over, as adding each in turn with
// Contacts(kAddContact, ...) would, but fast for a large batch in any order.
// 1 when all were added; 0 after "Error allocating memory\n" when the list
// could not take one or there was no room to sort them, and the contacts not
// added are released.
int addContacts(Contact** contacts, int count);
// The number of contacts in the list.
int contactCount();
// Releases every contact and leaves the list empty, as at start.
void releaseContacts();

// --- Entry, search and display -----------------------------------------------

// Runs the entry dialogue; the new unlinked contact, or null when none was built.
Contact* newContact();
// Asks for a last name and shows the first contact bearing it.
void searchContacts();
// Prints one contact.
void displayContact(Contact* ptr);
// Prints every contact in list order.
void displayContacts();

// --- Console and file input --------------------------------------------------

// Reads one checked line of at most `length` - 2 characters, digits refused
// when `numbers` is 0, asking again until one passes. The caller owns the text.
// At the end of input the program ends (see endOfInput) after the caller's
// cleanup: the result is then null.
char* readstring(int length, int numbers);
// Reads one element text, up to the next '<', of at most `length` - 1
// characters; `length` is at most kFileTextSize. Null after its message (over
// the limit, end of file, read error, no memory).
char* freadstring(int length, FILE* stream);
// Reports why a contacts file gave no more characters: a read error or its end.
void reportFileEnd(FILE* stream);
// Reads one character of standard input, after showing everything printed so far.
int consoleChar();
// Ends the program with status 0 once standard input has ended: releases the
// list and the tag stack and prints nothing more. Every caller has released
// what it held first. It stands in a file of its own, so that a test driver
// can end a session its own way by linking its own definition.
[[noreturn]] void endOfInput();
