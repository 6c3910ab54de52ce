# SPDX-License-Identifier: GPL-3.0-or-later
"""The load cases: each row is a contacts file, the message that loading it
into an empty list prints, and the listing (D) of the contacts that the load
kept. tests/scripts/load_table.py runs every row as the session
"L, c.xml, D, Q" and compares the whole output byte for byte.

A row's `file` is the exact bytes of c.xml; `message` is what follows the
load's prompt; `listing` is what D prints afterwards.
"""

from collections import namedtuple

Case = namedtuple("Case", "name file message listing")

EMPTY = b"The list is empty\n"

CASES = [
    Case(
        'attributes_10',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Many10</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>10</phone>\n'
            b'\t\t<attraa>value 1</attraa>\n'
            b'\t\t<attrab>value 2</attrab>\n'
            b'\t\t<attrac>value 3</attrac>\n'
            b'\t\t<attrad>value 4</attrad>\n'
            b'\t\t<attrae>value 5</attrae>\n'
            b'\t\t<attraf>value 6</attraf>\n'
            b'\t\t<attrag>value 7</attrag>\n'
            b'\t\t<attrah>value 8</attrah>\n'
            b'\t\t<attrai>value 9</attrai>\n'
            b'\t\t<attraj>value 10</attraj>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Many10\n'
            b'First Name: Ann\n'
            b'Phone Number: 10\n'
            b'attraa: value 1\n'
            b'attrab: value 2\n'
            b'attrac: value 3\n'
            b'attrad: value 4\n'
            b'attrae: value 5\n'
            b'attraf: value 6\n'
            b'attrag: value 7\n'
            b'attrah: value 8\n'
            b'attrai: value 9\n'
            b'attraj: value 10\n'
            b'\n'
        ),
    ),
    Case(
        'attributes_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Many25</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>25</phone>\n'
            b'\t\t<attraa>value 1</attraa>\n'
            b'\t\t<attrab>value 2</attrab>\n'
            b'\t\t<attrac>value 3</attrac>\n'
            b'\t\t<attrad>value 4</attrad>\n'
            b'\t\t<attrae>value 5</attrae>\n'
            b'\t\t<attraf>value 6</attraf>\n'
            b'\t\t<attrag>value 7</attrag>\n'
            b'\t\t<attrah>value 8</attrah>\n'
            b'\t\t<attrai>value 9</attrai>\n'
            b'\t\t<attraj>value 10</attraj>\n'
            b'\t\t<attrak>value 11</attrak>\n'
            b'\t\t<attral>value 12</attral>\n'
            b'\t\t<attram>value 13</attram>\n'
            b'\t\t<attran>value 14</attran>\n'
            b'\t\t<attrao>value 15</attrao>\n'
            b'\t\t<attrap>value 16</attrap>\n'
            b'\t\t<attraq>value 17</attraq>\n'
            b'\t\t<attrar>value 18</attrar>\n'
            b'\t\t<attras>value 19</attras>\n'
            b'\t\t<attrat>value 20</attrat>\n'
            b'\t\t<attrau>value 21</attrau>\n'
            b'\t\t<attrav>value 22</attrav>\n'
            b'\t\t<attraw>value 23</attraw>\n'
            b'\t\t<attrax>value 24</attrax>\n'
            b'\t\t<attray>value 25</attray>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Many25\n'
            b'First Name: Ann\n'
            b'Phone Number: 25\n'
            b'attraa: value 1\n'
            b'attrab: value 2\n'
            b'attrac: value 3\n'
            b'attrad: value 4\n'
            b'attrae: value 5\n'
            b'attraf: value 6\n'
            b'attrag: value 7\n'
            b'attrah: value 8\n'
            b'attrai: value 9\n'
            b'attraj: value 10\n'
            b'attrak: value 11\n'
            b'attral: value 12\n'
            b'attram: value 13\n'
            b'attran: value 14\n'
            b'attrao: value 15\n'
            b'attrap: value 16\n'
            b'attraq: value 17\n'
            b'attrar: value 18\n'
            b'attras: value 19\n'
            b'attrat: value 20\n'
            b'attrau: value 21\n'
            b'attrav: value 22\n'
            b'attraw: value 23\n'
            b'attrax: value 24\n'
            b'attray: value 25\n'
            b'\n'
        ),
    ),
    Case(
        'attributes_26_without_fixed_elements',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<attraa>value 1</attraa>\n'
            b'\t\t<attrab>value 2</attrab>\n'
            b'\t\t<attrac>value 3</attrac>\n'
            b'\t\t<attrad>value 4</attrad>\n'
            b'\t\t<attrae>value 5</attrae>\n'
            b'\t\t<attraf>value 6</attraf>\n'
            b'\t\t<attrag>value 7</attrag>\n'
            b'\t\t<attrah>value 8</attrah>\n'
            b'\t\t<attrai>value 9</attrai>\n'
            b'\t\t<attraj>value 10</attraj>\n'
            b'\t\t<attrak>value 11</attrak>\n'
            b'\t\t<attral>value 12</attral>\n'
            b'\t\t<attram>value 13</attram>\n'
            b'\t\t<attran>value 14</attran>\n'
            b'\t\t<attrao>value 15</attrao>\n'
            b'\t\t<attrap>value 16</attrap>\n'
            b'\t\t<attraq>value 17</attraq>\n'
            b'\t\t<attrar>value 18</attrar>\n'
            b'\t\t<attras>value 19</attras>\n'
            b'\t\t<attrat>value 20</attrat>\n'
            b'\t\t<attrau>value 21</attrau>\n'
            b'\t\t<attrav>value 22</attrav>\n'
            b'\t\t<attraw>value 23</attraw>\n'
            b'\t\t<attrax>value 24</attrax>\n'
            b'\t\t<attray>value 25</attray>\n'
            b'\t\t<attraz>value 26</attraz>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Attribute limit 25\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'attributes_9',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Many9</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>9</phone>\n'
            b'\t\t<attraa>value 1</attraa>\n'
            b'\t\t<attrab>value 2</attrab>\n'
            b'\t\t<attrac>value 3</attrac>\n'
            b'\t\t<attrad>value 4</attrad>\n'
            b'\t\t<attrae>value 5</attrae>\n'
            b'\t\t<attraf>value 6</attraf>\n'
            b'\t\t<attrag>value 7</attrag>\n'
            b'\t\t<attrah>value 8</attrah>\n'
            b'\t\t<attrai>value 9</attrai>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Many9\n'
            b'First Name: Ann\n'
            b'Phone Number: 9\n'
            b'attraa: value 1\n'
            b'attrab: value 2\n'
            b'attrac: value 3\n'
            b'attrad: value 4\n'
            b'attrae: value 5\n'
            b'attraf: value 6\n'
            b'attrag: value 7\n'
            b'attrah: value 8\n'
            b'attrai: value 9\n'
            b'\n'
        ),
    ),
    Case(
        'attributes_named_contact_and_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Smith</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<contact>v</contact>\n'
            b'\t\t<contacts>w</contacts>\n'
            b'\t\t<my contact>x</my contact>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Smith\n'
            b'First Name: Ann\n'
            b'Phone Number: 1\n'
            b'contact: v\n'
            b'contacts: w\n'
            b'my contact: x\n'
            b'\n'
            b'Last Name: Zeller\n'
            b'First Name: Zed\n'
            b'Phone Number: 999\n'
            b'\n'
        ),
    ),
    Case(
        'blanks_and_line_ends_kept_in_texts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname> Van Dyke </lastname>\n'
            b'\t\t<firstname>Ann\n'
            b'Marie\r\n'
            b'</firstname>\n'
            b'\t\t<phone>\t555 0100\t</phone>\n'
            b'\t\t<home town> a > b </home town>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name:  Van Dyke \n'
            b'First Name: Ann\n'
            b'Marie\r\n'
            b'\n'
            b'Phone Number: \t555 0100\t\n'
            b'home town:  a > b \n'
            b'\n'
        ),
    ),
    Case(
        'capital_contact_tag',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<Contact>\n'
            b'\t\t<lastname>B</lastname>\n'
            b'\t</Contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Unexpected tag.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'closing_tag_between_contacts_of_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t</abcdefghijklmnopqrstuvwx>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Tag name limit 24 characters\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'closing_tag_name_of_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</abcdefghijklmnopqrstuvwxy>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Tag name limit 24 characters\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'contact_closed_inside_open_element',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<note>open\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Non-matching tags found.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'contact_tag_with_blank',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact >\n'
            b'\t\t<lastname>B</lastname>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Unexpected tag.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'crlf_line_ends',
        file=(
            b'<contacts>\r\n'
            b'\t<contact>\r\n'
            b'\t\t<lastname>Abbot</lastname>\r\n'
            b'\t\t<firstname>Ann</firstname>\r\n'
            b'\t\t<phone>111</phone>\r\n'
            b'\t</contact>\r\n'
            b'\t<contact>\r\n'
            b'\t\t<lastname>Baker</lastname>\r\n'
            b'\t\t<firstname>Bea</firstname>\r\n'
            b'\t\t<phone>222</phone>\r\n'
            b'\t\t<nickname>B</nickname>\r\n'
            b'\t</contact>\r\n'
            b'</contacts>\r\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
            b'Last Name: Baker\n'
            b'First Name: Bea\n'
            b'Phone Number: 222\n'
            b'nickname: B\n'
            b'\n'
        ),
    ),
    Case(
        'element_nested_in_attribute',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Smith</lastname>\n'
            b'\t\t<outer>text<inner>v</inner> skipped </outer>\n'
            b'\t\t<after>w</after>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Smith\n'
            b'First Name: Ann\n'
            b'Phone Number: 1\n'
            b'outer: text\n'
            b'inner: v\n'
            b'after: w\n'
            b'\n'
        ),
    ),
    Case(
        'empty_elements',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname></lastname>\n'
            b'\t\t<firstname></firstname>\n'
            b'\t\t<phone></phone>\n'
            b'\t\t<note></note>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: \n'
            b'First Name: \n'
            b'Phone Number: \n'
            b'note: \n'
            b'\n'
        ),
    ),
    Case(
        'empty_list',
        file=(
            b'<contacts>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=EMPTY,
    ),
    Case(
        'fields_in_any_order',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<phone>5550100</phone>\n'
            b'\t\t<nickname>Mimi</nickname>\n'
            b'\t\t<firstname>Mira</firstname>\n'
            b'\t\t<town>Rome</town>\n'
            b'\t\t<lastname>Quillfeather</lastname>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Quillfeather\n'
            b'First Name: Mira\n'
            b'Phone Number: 5550100\n'
            b'nickname: Mimi\n'
            b'town: Rome\n'
            b'\n'
        ),
    ),
    Case(
        'file_empty',
        file=b"",
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=EMPTY,
    ),
    Case(
        'file_ends_after_contact_end',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
            b'Last Name: Zeller\n'
            b'First Name: Zed\n'
            b'Phone Number: 999\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_after_contact_tag',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_after_full_text',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abcdefghijklmnopqrstuvwxy'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_after_less_than_between_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_after_less_than_in_contact',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>B</lastname><'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_after_root',
        file=b'<contacts>\n',
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=EMPTY,
    ),
    Case(
        'file_ends_before_first_tag',
        file=b'no tags in here\n',
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=EMPTY,
    ),
    Case(
        'file_ends_between_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_between_elements',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_in_closing_tag',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastna'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_in_opening_tag',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastna'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_in_tag_between_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<conta'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'file_ends_in_text',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Bak'
        ),
        message=b'Parsing Error. Unexpected end of file.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'firstname_of_26',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Abcdefghijklmnopqrstuvwxyz</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Character limit 25.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'fixed_element_enclosing_inner_element',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Smith<nick>Smithy</nick> skipped </lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Smith\n'
            b'First Name: Ann\n'
            b'Phone Number: 1\n'
            b'nick: Smithy\n'
            b'\n'
        ),
    ),
    Case(
        'lastname_of_26',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abcdefghijklmnopqrstuvwxyz</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Character limit 25.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'missing_fixed_elements',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<firstname>Only</firstname>\n'
            b'\t\t<note>n</note>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: \n'
            b'First Name: \n'
            b'Phone Number: 1\n'
            b'\n'
            b'Last Name: \n'
            b'First Name: Only\n'
            b'Phone Number: \n'
            b'note: n\n'
            b'\n'
            b'Last Name: \n'
            b'First Name: \n'
            b'Phone Number: \n'
            b'\n'
            b'Last Name: Baker\n'
            b'First Name: \n'
            b'Phone Number: \n'
            b'\n'
        ),
    ),
    Case(
        'name_beginning_with_greater_than',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<>odd>v</>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Non-matching tags found.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'name_beginning_with_greater_than_of_24',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<>abcdefghijklmnopqrstuvw>v</x>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Non-matching tags found.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'name_beginning_with_greater_than_of_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<>abcdefghijklmnopqrstuvwx>v</x>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Tag name limit 24 characters\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'names_differing_in_case_are_attributes',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Smith</lastname>\n'
            b'\t\t<Lastname>Other</Lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<PHONE>2</PHONE>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Smith\n'
            b'First Name: Ann\n'
            b'Phone Number: 1\n'
            b'Lastname: Other\n'
            b'PHONE: 2\n'
            b'\n'
        ),
    ),
    Case(
        'non_matching_tags',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</firstname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Non-matching tags found.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'nothing_after_root_end_is_read',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
            b'<contact><lastname>Ghost</lastname></nonsense> <\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'opening_tag_name_of_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<abcdefghijklmnopqrstuvwxy>v</abcdefghijklmnopqrstuvwxy>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Tag name limit 24 characters\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'phone_attribute_of_20',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>12345678901234567890</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Character limit 19.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'phone_of_20',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>12345678901234567890</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Character limit 19.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'repeated_fixed_element_later_wins',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>First</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<lastname>Second</lastname>\n'
            b'\t\t<phone>2</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Second\n'
            b'First Name: Ann\n'
            b'Phone Number: 2\n'
            b'\n'
        ),
    ),
    Case(
        'root_capital',
        file=(
            b'<Contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</Contacts>\n'
        ),
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'root_cut_short',
        file=b'<cont',
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'root_declaration_first',
        file=(
            b'<?xml version="1.0"?>\n'
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'root_first_tag_contact',
        file=(
            b'<contact>\n'
            b'\t\t<lastname>A</lastname>\n'
            b'\t</contact>\n'
        ),
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'root_other_name',
        file=(
            b'<list>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</list>\n'
        ),
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'root_tag_with_more_bytes',
        file=(
            b'<contacts version="2" >\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'root_tag_without_closing_sign',
        file=(
            b'<contacts\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'root_with_newline',
        file=(
            b'<contact\n'
            b's>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Invalid formatting. Root element must be "contacts"\n',
        listing=EMPTY,
    ),
    Case(
        'stray_contact_end_between_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Unexpected tag.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'tag_between_contacts_of_25',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<abcdefghijklmnopqrstuvwxy>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Tag name limit 24 characters\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'tag_steps_57',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>2</phone>\n'
            b'\t\t<phone>3</phone>\n'
            b'\t\t<phone>4</phone>\n'
            b'\t\t<phone>5</phone>\n'
            b'\t\t<phone>6</phone>\n'
            b'\t\t<phone>7</phone>\n'
            b'\t\t<phone>8</phone>\n'
            b'\t\t<phone>9</phone>\n'
            b'\t\t<phone>10</phone>\n'
            b'\t\t<phone>11</phone>\n'
            b'\t\t<phone>12</phone>\n'
            b'\t\t<phone>13</phone>\n'
            b'\t\t<phone>14</phone>\n'
            b'\t\t<phone>15</phone>\n'
            b'\t\t<phone>16</phone>\n'
            b'\t\t<phone>17</phone>\n'
            b'\t\t<phone>18</phone>\n'
            b'\t\t<phone>19</phone>\n'
            b'\t\t<phone>20</phone>\n'
            b'\t\t<phone>21</phone>\n'
            b'\t\t<phone>22</phone>\n'
            b'\t\t<phone>23</phone>\n'
            b'\t\t<phone>24</phone>\n'
            b'\t\t<phone>25</phone>\n'
            b'\t\t<phone>26</phone>\n'
            b'\t\t<phone>27</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Baker\n'
            b'First Name: \n'
            b'Phone Number: 27\n'
            b'\n'
        ),
    ),
    Case(
        'tag_steps_over_57',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<attraa>value 1</attraa>\n'
            b'\t\t<attrab>value 2</attrab>\n'
            b'\t\t<attrac>value 3</attrac>\n'
            b'\t\t<attrad>value 4</attrad>\n'
            b'\t\t<attrae>value 5</attrae>\n'
            b'\t\t<attraf>value 6</attraf>\n'
            b'\t\t<attrag>value 7</attrag>\n'
            b'\t\t<attrah>value 8</attrah>\n'
            b'\t\t<attrai>value 9</attrai>\n'
            b'\t\t<attraj>value 10</attraj>\n'
            b'\t\t<attrak>value 11</attrak>\n'
            b'\t\t<attral>value 12</attral>\n'
            b'\t\t<attram>value 13</attram>\n'
            b'\t\t<attran>value 14</attran>\n'
            b'\t\t<attrao>value 15</attrao>\n'
            b'\t\t<attrap>value 16</attrap>\n'
            b'\t\t<attraq>value 17</attraq>\n'
            b'\t\t<attrar>value 18</attrar>\n'
            b'\t\t<attras>value 19</attras>\n'
            b'\t\t<attrat>value 20</attrat>\n'
            b'\t\t<attrau>value 21</attrau>\n'
            b'\t\t<attrav>value 22</attrav>\n'
            b'\t\t<attraw>value 23</attraw>\n'
            b'\t\t<attrax>value 24</attrax>\n'
            b'\t\t<attray>value 25</attray>\n'
            b'\t\t<lastname>Again</lastname>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Contact tag limit 57\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'tag_steps_over_57_fixed_only',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Contact tag limit 57\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'text_before_root',
        file=(
            b'\xef\xbb\xbfSome notes > about this file\n'
            b'\n'
            b'  \t<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'text_between_contacts',
        file=(
            b'<contacts>stray words\n'
            b'\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'more > stray text\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'   </contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
            b'Last Name: Zeller\n'
            b'First Name: Zed\n'
            b'Phone Number: 999\n'
            b'\n'
        ),
    ),
    Case(
        'texts_and_names_at_their_limits',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abcdefghijklmnopqrstuvwxy</lastname>\n'
            b'\t\t<firstname>abcdefghijklmnopqrstuvwxy</firstname>\n'
            b'\t\t<phone>1234567890123456789</phone>\n'
            b'\t\t<abcdefghijklmnopqrstuvwx>Abcdefghijklmnopqrstuvwxy</abcdefghijklmnopqrstuvwx>\n'
            b'\t\t<a>v</a>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: Abcdefghijklmnopqrstuvwxy\n'
            b'First Name: abcdefghijklmnopqrstuvwxy\n'
            b'Phone Number: 1234567890123456789\n'
            b'abcdefghijklmnopqrstuvwx: Abcdefghijklmnopqrstuvwxy\n'
            b'a: v\n'
            b'\n'
        ),
    ),
    Case(
        'texts_the_console_refuses',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>R2-D2 & co!</lastname>\n'
            b'\t\t<firstname>[x]_{y}</firstname>\n'
            b'\t\t<phone>555-0100</phone>\n'
            b'\t\t<e-mail>a@b.example</e-mail>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Contacts loaded successfully.\n',
        listing=(
            b'\n'
            b'Last Name: R2-D2 & co!\n'
            b'First Name: [x]_{y}\n'
            b'Phone Number: 555-0100\n'
            b'e-mail: a@b.example\n'
            b'\n'
        ),
    ),
    Case(
        'unexpected_tag_between_contacts',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<person>\n'
            b'\t\t<lastname>B</lastname>\n'
            b'\t</person>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Parsing Error. Unexpected tag.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
    Case(
        'value_of_26',
        file=(
            b'<contacts>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Abbot</lastname>\n'
            b'\t\t<firstname>Ann</firstname>\n'
            b'\t\t<phone>111</phone>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Baker</lastname>\n'
            b'\t\t<firstname>Bob</firstname>\n'
            b'\t\t<phone>1</phone>\n'
            b'\t\t<note>Abcdefghijklmnopqrstuvwxyz</note>\n'
            b'\t</contact>\n'
            b'\t<contact>\n'
            b'\t\t<lastname>Zeller</lastname>\n'
            b'\t\t<firstname>Zed</firstname>\n'
            b'\t\t<phone>999</phone>\n'
            b'\t</contact>\n'
            b'</contacts>\n'
        ),
        message=b'Error. Character limit 25.\n',
        listing=(
            b'\n'
            b'Last Name: Abbot\n'
            b'First Name: Ann\n'
            b'Phone Number: 111\n'
            b'\n'
        ),
    ),
]
