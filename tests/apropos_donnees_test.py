#!/usr/bin/env python3
"""The About box's data: every library, font and sound bank has a licence, every licence
named has its text, and the names are SPDX identifiers; Debian's licence names translated.

Usage: apropos_donnees_test.py APROPOS_JSON"""
import importlib.machinery
import importlib.util
import json
import os
import re
import sys
import unittest

_chargeur = importlib.machinery.SourceFileLoader(
    'donnees_apropos', os.path.join(os.path.dirname(__file__), '..', 'scripts', 'donnees-apropos'))
_spec = importlib.util.spec_from_loader('donnees_apropos', _chargeur)
donnees_apropos = importlib.util.module_from_spec(_spec)
_chargeur.exec_module(donnees_apropos)

FICHIER = None


class Expressions(unittest.TestCase):
    def test_debian_vers_spdx(self):
        for debian, attendue in (
            ('LGPL-2.1+', 'LGPL-2.1-or-later'),
            ('LPGL-2.1+', 'LGPL-2.1-or-later'),
            ('GPL-2', 'GPL-2.0-only'),
            ('LGPL-3.0+ with special exception granted by copyright holders', 'LGPL-3.0-or-later'),
            ('LGPL-2.1+~OpenSSL', 'LGPL-2.1-or-later'),
            ('Expat', 'MIT'),
            ('BSD-2-clause', 'BSD-2-Clause'),
            ('BSD3', 'BSD-3-Clause'),
            ('LGPL-2+ and LGPL-2.1+ and Expat', 'LGPL-2.0-or-later AND LGPL-2.1-or-later AND MIT'),
            ('LGPL-2.1 or MPL-1.1', 'LGPL-2.1-only OR MPL-1.1'),
            ('GPL-2+ or AFL-2.1, and Expat and Tcl-BSDish', '(GPL-2.0-or-later OR AFL-2.1) AND MIT AND Tcl-BSDish'),
            ('zlib/libpng and zlib-libpng-like-permissive', 'Zlib'),
            ('BSD-3-clause-Cambridge with BINARY LIBRARY-LIKE PACKAGES exception', 'BSD-3-Clause WITH PCRE2-exception'),
        ):
            with self.subTest(debian=debian):
                self.assertEqual(donnees_apropos.expression_spdx(debian), attendue)

    def test_licences_en_prose(self):
        mit = ('Copyright 2001 Someone\n\nPermission is hereby granted, free of charge, to any person obtaining\n'
               'a copy of this software.\n\nTHE SOFTWARE IS PROVIDED "AS IS", IN NO EVENT SHALL THE AUTHORS BE\n'
               'LIABLE, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n\nDebian notes.\n')
        for texte, attendue in (
            (' * This library is free software; you can redistribute it under the terms of the GNU Lesser General\n'
             ' * Public License as published by the Free Software Foundation; either\n * version 2.1 of the License, or'
             ' (at your option) any later version.\n', 'LGPL-2.1-or-later'),
            ('under the terms of the GNU General Public License version 2 as published by the FSF\n', 'GPL-2.0-only'),
            ('GNU General Public License (v3 or later) with version 3.1 of the GCC\nRuntime Library Exception',
             'GPL-3.0-or-later WITH GCC-exception-3.1'),
            (mit, 'MIT'),
            ('Redistribution and use in source and binary forms are permitted. Neither the name may be used to\n'
             'endorse or promote products. IN NO EVENT ... OF SUCH DAMAGE.\n', 'BSD-3-Clause'),
            ('These files are in the public domain.\n', 'public-domain'),
            ('No licence named here.\n', None),
        ):
            with self.subTest(attendue=attendue):
                r = donnees_apropos.licence_prose(texte)
                self.assertEqual(r and r[0], attendue)
        # A permissive licence's words are taken from its first sentence to its disclaimer.
        _, mots = donnees_apropos.licence_prose(mit)
        self.assertTrue(mots.startswith('Permission is hereby granted'), mots)
        self.assertTrue(mots.endswith('DEALINGS IN THE SOFTWARE.'), mots)


class Donnees(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(FICHIER, encoding='utf-8') as f:
            cls.d = json.load(f)
        cls.textes = {i for cle in cls.d['texts'] for i in cle.split(', ')}

    def test_chaque_licence_a_son_nom_et_son_texte(self):
        self.assertTrue(self.d['crates'] and self.d['sons'] and self.d['fonts'])
        for genre in ('crates', 'sons', 'fonts'):
            for e in self.d[genre]:
                with self.subTest(genre=genre, nom=e['n'], paquet=e.get('p')):
                    self.assertTrue(e.get('l'), e)
                    if genre == 'fonts':
                        continue
                    for i in donnees_apropos.ids_de(e['l']):
                        self.assertIn(i, self.textes)
                        # SPDX spellings, not Debian's: 'LGPL-2.1-or-later', not 'LGPL-2.1+' or 'Expat'.
                        self.assertNotRegex(i, r'\+$|^Expat$|-clause$|^(L?GPL)-\d(\.\d)?$')
        for cle, texte in self.d['texts'].items():
            with self.subTest(texte=cle):
                self.assertGreater(len(texte.strip()), 20)

    def test_bibliotheques_nommees_comme_on_les_connait(self):
        noms = {e['n'] for e in self.d['crates']}
        for nom in ('FFmpeg', 'TagLib', 'GStreamer', 'WebKitGTK', 'FluidSynth'):
            self.assertIn(nom, noms)
        for e in self.d['crates']:
            if e['p'] != 'npm':
                with self.subTest(nom=e['n']):
                    self.assertTrue(e['f'] and all(re.search(r'\.so', f) for f in e['f']), e)


if __name__ == '__main__':
    FICHIER = sys.argv.pop(1)
    unittest.main()
