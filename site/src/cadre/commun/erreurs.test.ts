import { describe, expect, it } from 'vitest';
import { erreurLisible } from './erreurs.ts';

/** Shows the key and its values, so that the cases read as what the page would look up. */
const tr = (cle: string, v?: Record<string, unknown>): string => (v ? `${cle} ${JSON.stringify(v)}` : cle);

describe('back-end error sentences', () => {
  it.each([
    ["Impossible d'écrire « a.wav » : Permission denied", 'err.ecrire {"f":"a.wav","d":"Permission denied"}'],
    ['Écriture de « b.wav » impossible : No space left on device', 'err.ecrire {"f":"b.wav","d":"No space left on device"}'],
    ['Impossible de créer « /x/y » : File exists', 'err.creer {"f":"/x/y","d":"File exists"}'],
    ["Impossible d'ouvrir « c.wav » : No such file or directory", 'err.ouvrir {"f":"c.wav","d":"No such file or directory"}'],
    ["Impossible d'ouvrir le module : Permission denied", 'err.module {"d":"Permission denied"}'],
    ['SoundFont « gm.sf2 » introuvable : lecture interrompue', 'err.sf.introuvable {"f":"gm.sf2","d":"err.d.interrompue"}'],
    ["« x.sf2 » n'est pas une SoundFont lisible (.sf2) : Not a SoundFont file", 'err.sf.illisible {"f":"x.sf2","d":"Not a SoundFont file"}'],
    ["« x.sf2 » n'est pas une SoundFont lisible (.sf2) : banque illisible", 'err.sf.illisible {"f":"x.sf2","d":"err.d.banque"}'],
    ['Synthétiseur : fichier refusé par le séquenceur', 'err.synthe {"d":"err.d.sequenceur"}'],
    // A file name holding the sentence's own marks stays whole: the system's words never do.
    ["Impossible d'écrire « a » : b.wav » : Permission denied", 'err.ecrire {"f":"a » : b.wav","d":"Permission denied"}'],
    ['délai', 'err.d.delai'],
    // Unknown sentences and a system's words alone are shown as they stand.
    ['MidiInAlsa::initialize: error creating ALSA sequencer client object.', 'MidiInAlsa::initialize: error creating ALSA sequencer client object.'],
    ['Command foo not found', 'Command foo not found'],
  ])('%s', (texte, attendu) => {
    expect(erreurLisible(texte, tr)).toBe(attendu);
  });
});
