// The texts of the visualisation modules in the six languages (their names and palette
// entries), added to the frame's tables. The French table gives the keys.

import type { Texte } from '../cadre/commun/index.ts';

const fr = {
  'viz.l.fentes': 'Fentes',
  'pa.fentes.lumiere': 'La lumière des notes',
  'pa.fentes.plaque': 'La plaque et le mur',
  'viz.l.vie': 'Vie',
  'pa.vie.cellules': 'Les cellules',
  'viz.l.harmono': 'Harmonographe',
  'pa.harmono.encre': 'L’encre',
  'pa.harmono.feuille': 'La feuille',
  'viz.l.lucioles': 'Lucioles',
  'pa.lucioles.lucioles': 'Les lucioles',
  'pa.lucioles.ciel': 'Le ciel',
  'pa.lucioles.ciel.clair': 'Le pré et la lisière',
  'viz.l.givre': 'Givre',
  'pa.givre.vitre': 'La vitre',
  'viz.l.orbites': 'Orbites',
  'pa.orbites.astre': 'L’astre',
  'pa.orbites.nebuleuse': 'La nébuleuse',
  'pa.orbites.notes': 'Les notes',
} satisfies Record<string, Texte>;

type Cle = keyof typeof fr;

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<Cle, true> {}
}

const en: Record<Cle, Texte> = {
  'viz.l.fentes': 'Double slit',
  'pa.fentes.lumiere': 'The light of the notes',
  'pa.fentes.plaque': 'The plate and the wall',
  'viz.l.vie': 'Life',
  'pa.vie.cellules': 'The cells',
  'viz.l.harmono': 'Harmonograph',
  'pa.harmono.encre': 'The ink',
  'pa.harmono.feuille': 'The sheet',
  'viz.l.lucioles': 'Fireflies',
  'pa.lucioles.lucioles': 'The fireflies',
  'pa.lucioles.ciel': 'The sky',
  'pa.lucioles.ciel.clair': 'The meadow and the edge of the wood',
  'viz.l.givre': 'Frost',
  'pa.givre.vitre': 'The pane',
  'viz.l.orbites': 'Orbits',
  'pa.orbites.astre': 'The star',
  'pa.orbites.nebuleuse': 'The nebula',
  'pa.orbites.notes': 'The notes',
};

const de: Record<Cle, Texte> = {
  'viz.l.fentes': 'Doppelspalt',
  'pa.fentes.lumiere': 'Das Licht der Noten',
  'pa.fentes.plaque': 'Die Platte und die Wand',
  'viz.l.vie': 'Leben',
  'pa.vie.cellules': 'Die Zellen',
  'viz.l.harmono': 'Harmonograph',
  'pa.harmono.encre': 'Die Tinte',
  'pa.harmono.feuille': 'Das Blatt',
  'viz.l.lucioles': 'Glühwürmchen',
  'pa.lucioles.lucioles': 'Die Glühwürmchen',
  'pa.lucioles.ciel': 'Der Himmel',
  'pa.lucioles.ciel.clair': 'Die Wiese und der Waldrand',
  'viz.l.givre': 'Raureif',
  'pa.givre.vitre': 'Die Scheibe',
  'viz.l.orbites': 'Umlaufbahnen',
  'pa.orbites.astre': 'Der Stern',
  'pa.orbites.nebuleuse': 'Der Nebel',
  'pa.orbites.notes': 'Die Noten',
};

const es: Record<Cle, Texte> = {
  'viz.l.fentes': 'Doble rendija',
  'pa.fentes.lumiere': 'La luz de las notas',
  'pa.fentes.plaque': 'La placa y la pared',
  'viz.l.vie': 'Vida',
  'pa.vie.cellules': 'Las células',
  'viz.l.harmono': 'Armonógrafo',
  'pa.harmono.encre': 'La tinta',
  'pa.harmono.feuille': 'La hoja',
  'viz.l.lucioles': 'Luciérnagas',
  'pa.lucioles.lucioles': 'Las luciérnagas',
  'pa.lucioles.ciel': 'El cielo',
  'pa.lucioles.ciel.clair': 'El prado y la linde del bosque',
  'viz.l.givre': 'Escarcha',
  'pa.givre.vitre': 'El cristal',
  'viz.l.orbites': 'Órbitas',
  'pa.orbites.astre': 'El astro',
  'pa.orbites.nebuleuse': 'La nebulosa',
  'pa.orbites.notes': 'Las notas',
};

const ptBR: Record<Cle, Texte> = {
  'viz.l.fentes': 'Fenda dupla',
  'pa.fentes.lumiere': 'A luz das notas',
  'pa.fentes.plaque': 'A placa e a parede',
  'viz.l.vie': 'Vida',
  'pa.vie.cellules': 'As células',
  'viz.l.harmono': 'Harmonógrafo',
  'pa.harmono.encre': 'A tinta',
  'pa.harmono.feuille': 'A folha',
  'viz.l.lucioles': 'Vaga-lumes',
  'pa.lucioles.lucioles': 'Os vaga-lumes',
  'pa.lucioles.ciel': 'O céu',
  'pa.lucioles.ciel.clair': 'O prado e a orla do bosque',
  'viz.l.givre': 'Geada',
  'pa.givre.vitre': 'A vidraça',
  'viz.l.orbites': 'Órbitas',
  'pa.orbites.astre': 'O astro',
  'pa.orbites.nebuleuse': 'A nebulosa',
  'pa.orbites.notes': 'As notas',
};

const ja: Record<Cle, Texte> = {
  'viz.l.fentes': '二重スリット',
  'pa.fentes.lumiere': '音の光',
  'pa.fentes.plaque': 'スクリーンと壁',
  'viz.l.vie': 'ライフ',
  'pa.vie.cellules': '細胞',
  'viz.l.harmono': 'ハーモノグラフ',
  'pa.harmono.encre': 'インク',
  'pa.harmono.feuille': '紙',
  'viz.l.lucioles': 'ホタル',
  'pa.lucioles.lucioles': 'ホタル',
  'pa.lucioles.ciel': '空',
  'pa.lucioles.ciel.clair': '草原と森の縁',
  'viz.l.givre': '霜',
  'pa.givre.vitre': '窓ガラス',
  'viz.l.orbites': '軌道',
  'pa.orbites.astre': '恒星',
  'pa.orbites.nebuleuse': '星雲',
  'pa.orbites.notes': '音',
};

export const TEXTES_MODULES: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };
