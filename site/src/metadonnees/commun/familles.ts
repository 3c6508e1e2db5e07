// The metadata panel's families built from an inspection report, without the
// DOM: technical values and warnings, each tag family, broadcast wave, ACID,
// markers, sampler and instrument, XML chunks, the file and its chunk list;
// their formatters and the text a family copies as.

import type { FicheDetaillee, Marqueur, Traduire } from '../../cadre/commun/index.ts';
import { cleDe, NOTE } from '../../cadre/commun/index.ts';

/** What the page knows of the chosen file without a report. */
export interface FichierConnu {
  name: string;
  path: string;
  size: number | null;
  ext: string;
  sub: string | null;
  duration: number | null;
  info: { ch: number; sr: number; bits: number } | null;
  tags: Record<string, string | number | null> | null;
}

export interface Rang {
  lab: string;
  val: string;
  cle?: string;
  cls?: 'w' | 'i' | 'inc';
  mono?: boolean;
}

export interface Famille {
  id: string;
  titre: string;
  rangs: Rang[];
  pre?: string;
  coupe?: boolean;
  marqueurs?: Marqueur[];
  compte?: number;
  sous?: string;
}

/** "edge": no back end; "ancien": the back end gave no report; "plein": a report. */
export type Mode = 'edge' | 'ancien' | 'plein';

export interface Contexte {
  tr: Traduire;
  /** A number in the language's format. */
  nombre: (n: number) => string;
  /** A size in the page's size text ("1,2 Mo"). */
  taille: (octets: number) => string;
  /** Milliseconds since 1970 as a medium date and time. */
  date: (ms: number) => string;
  /** Decibels rounded to 0.1, with the true minus sign. */
  db: (v: number) => string;
  /** The name of the SoundFont MIDI files play with; null or absent when none can be used. */
  soundfont?: string | null;
}

/** The 53 field names the page translates. */
export const NOMS_TRADUITS = [
  'TrackTitle',
  'TrackSubtitle',
  'TrackArtist',
  'Artist',
  'AlbumTitle',
  'Album',
  'AlbumArtist',
  'TrackNumber',
  'TrackTotal',
  'DiscNumber',
  'DiscTotal',
  'Year',
  'RecordingDate',
  'Date',
  'ReleaseDate',
  'OriginalReleaseDate',
  'Genre',
  'Comment',
  'Description',
  'Bpm',
  'IntegerBpm',
  'InitialKey',
  'Composer',
  'Lyricist',
  'Writer',
  'Conductor',
  'Performer',
  'Arranger',
  'Remixer',
  'Producer',
  'Engineer',
  'Label',
  'Publisher',
  'CopyrightMessage',
  'EncodedBy',
  'EncoderSoftware',
  'Encoder',
  'EncoderSettings',
  'Vendor',
  'Isrc',
  'Barcode',
  'CatalogNumber',
  'Lyrics',
  'Mood',
  'Language',
  'Popularimeter',
  'ContentGroup',
  'Work',
  'Movement',
  'ReplayGainTrackGain',
  'ReplayGainTrackPeak',
  'ReplayGainAlbumGain',
  'ReplayGainAlbumPeak',
] as const;
const TRADUITS: ReadonlySet<string> = new Set(NOMS_TRADUITS);

/** m:ss.mmm, or h:mm:ss.mmm from one hour on; '' for a negative or non-finite time. */
export function tempsTexte(s: number | null | undefined): string {
  if (s === null || s === undefined || !Number.isFinite(s) || s < 0) return '';
  const ms = Math.round(s * 1000);
  const h = Math.floor(ms / 3600000);
  const m = Math.floor((ms % 3600000) / 60000);
  const sec = Math.floor((ms % 60000) / 1000);
  const mil = ms % 1000;
  const d2 = (n: number) => String(n).padStart(2, '0');
  const fin = `${d2(sec)}.${String(mil).padStart(3, '0')}`;
  return h > 0 ? `${h}:${d2(m)}:${fin}` : `${m}:${fin}`;
}

/** "A4 (MIDI 69)"; '' out of 0..127. */
export function noteTexte(m: number | null | undefined): string {
  if (m === null || m === undefined || !Number.isInteger(m) || m < 0 || m > 127) return '';
  return `${NOTE[m % 12]}${Math.floor(m / 12) - 1} (MIDI ${m})`;
}

/** "{n} octets" below 1024 bytes, else the size text, " · " and "{n} octets". */
export function octetsTexte(n: number, c: Contexte): string {
  const o = c.tr('mf.octets', { n });
  return n < 1024 ? o : `${c.taille(n)} · ${o}`;
}

/** How the formats only the program plays are played: the rate and channels of the file, the SoundFont in force. */
export interface LectureCodec {
  frequence?: number | null;
  canaux?: number | null;
  soundfont?: string | null;
  /** A number in the language's format. */
  nombre?: (n: number) => string;
}

/** The DSD family of a 1-bit rate: 44,100 when it is a multiple of it, else 48,000. */
const familleDsd = (sr: number): number => (sr % 44100 === 0 ? 44100 : 48000);

/** The codec as shown: the integer and float PCM names spelled out, the extensible suffix translated; how DSD, MIDI and multitrack Ogg are played. */
export function mfCodec(codec: string | null, code: string | null, tr: Traduire, l: LectureCodec = {}): string {
  if (codec === null) return '';
  if (code === 'dsd') {
    const f = (2 * familleDsd(l.frequence || 2822400)) / 1000;
    return tr('lh.c.dsd', { c: codec, f: (l.nombre ?? String)(f) });
  }
  if (code === 'midi') return l.soundfont ? tr('lh.c.midi', { c: codec, sf: l.soundfont }) : tr('lh.c.midi0', { c: codec });
  if (code === 'mogg') return tr('lh.c.mogg', { c: codec, n: l.canaux ?? 0 });
  let t = codec;
  if (code === 'float' && t.startsWith('IEEE float')) t = tr('mf.pcmFloat') + t.slice('IEEE float'.length);
  else if (code === 'pcm' && t.startsWith('PCM')) t = tr('mf.pcmEntier') + t.slice('PCM'.length);
  return t.replace('(extensible)', `(${tr('mf.extensible')})`);
}

/** The text of one warning. */
export function mfAvert(a: FicheDetaillee['avertissements'][number], c: Contexte): string {
  const taille = (n: number | null) => (n === null ? '' : octetsTexte(n, c));
  switch (a.code) {
    case 'tronque':
      return c.tr('mf.w.tronque', { b: a.bloc ?? '', a: taille(a.attendu), p: taille(a.present) });
    case 'fin_annoncee':
      return c.tr('mf.w.fin', { a: taille(a.attendu), p: taille(a.present) });
    case 'trop_de_blocs':
      return c.tr('mf.w.blocs', { n: a.present ?? 0 });
    case 'texte_coupe':
      return c.tr('mf.w.coupe', { b: a.bloc ?? '', a: taille(a.attendu) });
    case 'etiquettes':
      return c.tr('mf.w.tags', { e: a.texte ?? '' });
    case 'wma_non_lu':
      return c.tr('mf.w.wma');
    default:
      return c.tr('mf.w.autre');
  }
}

function ajouter(rangs: Rang[], lab: string, val: string | number | null | undefined, extra: Omit<Rang, 'lab' | 'val'> = {}): void {
  if (val === null || val === undefined) return;
  if (typeof val === 'number' && !Number.isFinite(val)) return;
  const v = String(val);
  if (v === '') return;
  rangs.push({ lab, val: v, ...extra });
}

const signe = (n: number, c: Contexte) => (n > 0 ? '+' : n < 0 ? '−' : '') + c.nombre(Math.abs(n));

function technique(r: FicheDetaillee | null, d: FichierConnu | null, mode: Mode, c: Contexte): Famille {
  const { tr } = c;
  const rangs: Rang[] = [];
  if (mode === 'edge') rangs.push({ lab: tr('mf.info'), val: tr('mf.edge'), cls: 'i' });
  if (mode === 'ancien') rangs.push({ lab: tr('mf.info'), val: tr('mf.ancien'), cls: 'i' });
  if (r?.erreur) rangs.push({ lab: tr('mf.erreur'), val: r.erreur, cls: 'w' });
  for (const a of r?.avertissements ?? []) rangs.push({ lab: tr('mf.attention'), val: mfAvert(a, c), cls: 'w' });
  const t = r?.technique;
  ajouter(rangs, tr('mf.format'), t?.conteneur ?? (d?.ext ? d.ext.toUpperCase() : null));
  ajouter(
    rangs,
    tr('mf.codec'),
    t ? mfCodec(t.codec, t.codec_code, tr, { frequence: t.frequence, canaux: t.canaux, soundfont: c.soundfont ?? null, nombre: c.nombre }) : null,
  );
  const freq = t?.frequence ?? (d?.info?.sr || null);
  const canaux = t?.canaux ?? (d?.info?.ch || null);
  const bits = t?.bits ?? (d?.info?.bits || null);
  ajouter(rangs, tr('mf.frequence'), freq === null ? null : `${c.nombre(freq)} Hz`);
  if (bits !== null) {
    let v = tr('mf.bits', { n: bits });
    if (t?.bits_valides) v += ` · ${tr('mf.utiles', { n: t.bits_valides })}`;
    rangs.push({ lab: tr('mf.resolution'), val: v });
  }
  if (canaux !== null) {
    let v = String(canaux);
    if (t?.disposition) v += ` · ${t.disposition}`;
    else if (canaux === 1) v += ` · ${tr('mf.mono')}`;
    else if (canaux === 2) v += ` · ${tr('mf.stereo')}`;
    rangs.push({ lab: tr('mf.canaux'), val: v });
  }
  if (t?.mode) {
    const m =
      t.mode === 'joint stereo' ? 'mf.mode.joint' : t.mode === 'dual channel' ? 'mf.mode.double' : t.mode === 'mono' ? 'mf.mode.mono' : 'mf.mode.stereo';
    rangs.push({ lab: tr('mf.mode'), val: tr(m) });
  }
  ajouter(rangs, tr('mf.debit'), t?.debit === null || t?.debit === undefined ? null : tr('mf.kbits', { n: t.debit }));
  const duree = t?.duree ?? d?.duration ?? null;
  if (duree !== null) {
    let v = tempsTexte(duree);
    if (t?.images !== null && t?.images !== undefined) v += ` · ${tr('mf.echantillons', { n: t.images })}`;
    ajouter(rangs, tr('mf.duree'), v, { mono: true });
  }
  ajouter(rangs, tr('mf.son'), t?.octets_audio === null || t?.octets_audio === undefined ? null : octetsTexte(t.octets_audio, c));
  return { id: 'tech', titre: tr('mf.f.tech'), rangs };
}

/** A tag field's label: the translated generic name, the raw key then shown under it. */
function rangChamp(cle: string, nom: string | null, valeur: string, tr: Traduire): Rang {
  if (nom !== null && TRADUITS.has(nom)) return { lab: tr(cleDe('mf.k.', nom)), val: valeur, cle };
  return { lab: cle, val: valeur };
}

function fichier(r: FicheDetaillee | null, d: FichierConnu | null, c: Contexte): Famille {
  const { tr } = c;
  const rangs: Rang[] = [];
  const chemin = r?.chemin ?? d?.path ?? '';
  ajouter(rangs, tr('mf.nom'), r?.nom || d?.name);
  const barre = Math.max(chemin.lastIndexOf('/'), chemin.lastIndexOf('\\'));
  ajouter(rangs, tr('mf.dossier'), barre > 0 ? chemin.slice(0, barre) : d?.sub);
  const taille = r?.taille ?? d?.size ?? null;
  ajouter(rangs, tr('mf.taille'), taille === null ? null : octetsTexte(taille, c));
  ajouter(rangs, tr('mf.modifie'), r?.modifie === null || r?.modifie === undefined ? null : c.date(r.modifie));
  return { id: 'fichier', titre: tr('mf.f.fichier'), rangs };
}

/** The families of the panel, in order; a family without rows, text or markers is kept out. */
export function mfFamilles(r: FicheDetaillee | null, d: FichierConnu | null, mode: Mode, c: Contexte): Famille[] {
  const { tr } = c;
  const F: Famille[] = [technique(r, d, mode, c)];
  for (const g of r?.etiquettes ?? []) {
    F.push({
      id: `tag:${g.genre}`,
      titre: tr('mf.f.tags', { g: g.genre }),
      rangs: g.champs.filter((x) => x.valeur !== '').map((x) => rangChamp(x.cle, x.nom, x.valeur, tr)),
    });
  }
  if (!r && d?.tags) {
    const rangs: Rang[] = [];
    const noms: [string, string][] = [
      ['titre', 'TrackTitle'],
      ['artiste', 'TrackArtist'],
      ['album', 'AlbumTitle'],
      ['genre', 'Genre'],
      ['annee', 'Year'],
      ['bpm', 'Bpm'],
      ['ton', 'InitialKey'],
      ['commentaire', 'Comment'],
    ];
    for (const [k, nom] of noms) {
      const v = d.tags[k];
      if (v !== null && v !== undefined && v !== '') rangs.push({ lab: tr(cleDe('mf.k.', nom)), val: String(v) });
    }
    F.push({ id: 'tag:liste', titre: tr('mf.f.tagsListe'), rangs });
  }
  if (!r) {
    F.push(fichier(r, d, c));
    return F.filter(nonVide);
  }
  if (r.bext) {
    const b = r.bext;
    const rangs: Rang[] = [];
    ajouter(rangs, tr('mf.b.description'), b.description, { cle: 'Description' });
    ajouter(rangs, tr('mf.b.auteur'), b.auteur, { cle: 'Originator' });
    ajouter(rangs, tr('mf.b.reference'), b.reference, { cle: 'OriginatorReference' });
    ajouter(rangs, tr('mf.b.date'), b.date);
    ajouter(rangs, tr('mf.b.heure'), b.heure);
    const ref = (b.reference_secondes !== null ? `${tempsTexte(b.reference_secondes)} · ` : '') + tr('mf.echantillons', { n: b.reference_temporelle });
    ajouter(rangs, tr('mf.b.refTemps'), ref, { cle: 'TimeReference', mono: true });
    ajouter(rangs, tr('mf.b.version'), b.version);
    ajouter(rangs, 'UMID', b.umid, { mono: true });
    const db = (v: number | null, u: string) => (v === null ? null : `${c.db(v)} ${u}`);
    ajouter(rangs, tr('mf.b.sonie'), db(b.sonie, 'LUFS'), { cle: 'LoudnessValue' });
    ajouter(rangs, tr('mf.b.plage'), db(b.plage_sonie, 'LU'), { cle: 'LoudnessRange' });
    ajouter(rangs, tr('mf.b.crete'), db(b.crete_vraie, 'dBTP'), { cle: 'MaxTruePeakLevel' });
    ajouter(rangs, tr('mf.b.momentanee'), db(b.sonie_max_momentanee, 'LUFS'), { cle: 'MaxMomentaryLoudness' });
    ajouter(rangs, tr('mf.b.courtTerme'), db(b.sonie_max_court_terme, 'LUFS'), { cle: 'MaxShortTermLoudness' });
    ajouter(rangs, tr('mf.b.historique'), b.historique, { cle: 'CodingHistory', mono: true });
    F.push({ id: 'bext', titre: tr('mf.f.bext'), rangs });
  }
  if (r.acid) {
    const a = r.acid;
    const rangs: Rang[] = [{ lab: tr('mf.a.type'), val: tr(a.boucle ? 'mf.a.boucle' : 'mf.a.oneShot') }];
    ajouter(rangs, tr('mf.a.tempo'), a.tempo === null ? null : `${c.nombre(a.tempo)} BPM`);
    ajouter(rangs, tr('mf.a.note'), noteTexte(a.note_midi));
    ajouter(rangs, tr('mf.a.temps'), a.temps || null);
    ajouter(rangs, tr('mf.a.mesure'), a.mesure);
    rangs.push({ lab: tr('mf.a.etirement'), val: tr(a.etirement ? 'mf.oui' : 'mf.non') });
    F.push({ id: 'acid', titre: 'ACID', rangs });
  }
  if (r.marqueurs.length > 0) F.push({ id: 'marq', titre: tr('mf.f.marq'), rangs: [], marqueurs: r.marqueurs, compte: r.marqueurs.length });
  if (r.echantillonneur || r.instrument) {
    const rangs: Rang[] = [];
    const e = r.echantillonneur;
    if (e) {
      let n = noteTexte(e.note_midi);
      if (n && e.cents !== 0) n += ` · ${tr('mf.cents', { n: signe(e.cents, c) })}`;
      ajouter(rangs, tr('mf.e.note'), n, { cle: 'smpl' });
      if (e.periode_ns !== 0) ajouter(rangs, tr('mf.e.periode'), `${c.nombre(e.periode_ns)} ns · ${c.nombre(Math.round(1e9 / e.periode_ns))} Hz`);
      if (e.fabricant !== 0 || e.produit !== 0) ajouter(rangs, tr('mf.e.fabricant'), `${e.fabricant} · ${e.produit}`);
      if (e.smpte_format !== 0) ajouter(rangs, 'SMPTE', `${e.smpte_format} fps · ${e.smpte_decalage}`);
    }
    const i = r.instrument;
    if (i) {
      let n = noteTexte(i.note_midi);
      if (n && i.desaccord !== 0) n += ` · ${tr('mf.cents', { n: signe(i.desaccord, c) })}`;
      ajouter(rangs, tr('mf.e.note'), n, { cle: 'inst' });
      if (i.gain !== 0) ajouter(rangs, tr('mf.e.gain'), `${signe(i.gain, c)} dB`);
      ajouter(rangs, tr('mf.e.notes'), `${noteTexte(i.note_basse) || i.note_basse} → ${noteTexte(i.note_haute) || i.note_haute}`);
      ajouter(rangs, tr('mf.e.velocite'), `${i.velocite_basse} → ${i.velocite_haute}`);
    }
    F.push({ id: 'ech', titre: tr('mf.f.ech'), rangs });
  }
  for (const x of r.xml) {
    const nom = x.bloc === '_PMX' || x.bloc === 'XMP' ? 'XMP' : x.bloc;
    const rangs: Rang[] = x.tronque ? [{ lab: tr('mf.info'), val: tr('mf.xmlCoupe'), cls: 'i' }] : [];
    F.push({ id: `xml:${x.bloc}`, titre: nom, rangs, pre: x.texte, coupe: x.tronque });
  }
  F.push(fichier(r, d, c));
  if (r.blocs.length > 0) {
    const inconnus = r.blocs.filter((b) => !b.lu).length;
    const rangs: Rang[] = r.blocs.map((b) => {
      let v = octetsTexte(b.taille, c);
      if (!b.lu) v += ` · ${tr('mf.inconnu')}`;
      if (b.tronque) v += ` · ${tr('mf.coupe')}`;
      return b.lu ? { lab: b.id, val: v, mono: true } : { lab: b.id, val: v, mono: true, cls: 'inc' };
    });
    const f: Famille = { id: 'blocs', titre: tr('mf.f.blocs'), rangs, compte: r.blocs.length };
    if (inconnus > 0) f.sous = tr('mf.inconnus', { n: inconnus });
    F.push(f);
  }
  return F.filter(nonVide);
}

function nonVide(f: Famille): boolean {
  return f.rangs.length > 0 || (f.pre !== undefined && f.pre !== '') || (f.marqueurs?.length ?? 0) > 0;
}

/** The genre of a marker as shown. */
export function genreTexte(m: Marqueur, tr: Traduire): string {
  return tr(m.genre === 'region' ? 'mf.m.region' : m.genre === 'boucle' ? 'mf.m.boucle' : 'mf.m.marqueur');
}

/** A marker's time: start, "→" and end; or "{n} échantillons" without seconds. */
export function tempsMarqueur(m: Marqueur, c: Contexte): string {
  if (m.secondes === null) return c.tr('mf.echantillons', { n: m.debut });
  return m.fin_secondes !== null ? `${tempsTexte(m.secondes)} → ${tempsTexte(m.fin_secondes)}` : tempsTexte(m.secondes);
}

/** The detail line of a marker: genre, direction, repetitions, origin, note. */
export function detailMarqueur(m: Marqueur, tr: Traduire): string {
  const p = [genreTexte(m, tr)];
  if (m.sens) p.push(tr(m.sens === 'aller-retour' ? 'mf.m.allerRetour' : m.sens === 'arriere' ? 'mf.m.arriere' : 'mf.m.avant'));
  if (m.repetitions !== null) p.push(m.repetitions === 0 ? tr('mf.m.sansFin') : tr('mf.m.fois', { n: m.repetitions }));
  p.push(m.origine);
  if (m.note) p.push(m.note);
  return p.join(' · ');
}

/** The text a family copies as: "# " and its title, its XML, its markers, its rows. */
export function mfTexteFam(f: Famille, c: Contexte): string {
  const l = [`# ${f.titre}`];
  if (f.pre) l.push(f.pre);
  f.marqueurs?.forEach((m, i) => l.push([String(i + 1), tempsMarqueur(m, c), m.nom ?? '', genreTexte(m, c.tr), m.note ?? ''].join(' · ')));
  for (const r of f.rangs) l.push(`${r.lab}${r.cle ? ` (${r.cle})` : ''} : ${r.val}`);
  return l.join('\n');
}

/** Compatibility decomposition, combining accents removed, lower case. */
export function normaliser(t: string): string {
  return t
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

/** Whether a searched text holds every word of the query. */
export function trouve(texte: string, mots: readonly string[]): boolean {
  return mots.every((m) => texte.includes(m));
}

/** The words of a panel search. */
export function motsRecherche(q: string): string[] {
  return normaliser(q)
    .split(/\s+/)
    .filter((m) => m !== '');
}
