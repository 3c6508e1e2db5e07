// The texts of the scenes Ferrofluide, Fumée, Pulsar, Horizon and Synapses in the six
// languages, added to the frame's tables beside the visualisations' own. The French table
// gives the keys: a key missing from another table is a type error.

import type { Texte } from '../cadre/commun/index.ts';

const fr = {
  'viz.l.ferro': 'Ferrofluide',
  'viz.l.smoke': 'Fumée',
  'viz.l.pulsar': 'Pulsar',
  'viz.l.horizon': 'Horizon',
  'viz.l.syn': 'Synapses',
  'pa.ferro.liquide': 'Le liquide',
  'pa.ferro.graves': 'La lumière des graves',
  'pa.ferro.mediums': 'La lumière des médiums',
  'pa.ferro.aigus': 'La lumière des aigus',
  'pa.smoke.graves': 'La lumière des graves',
  'pa.smoke.mediums': 'La lumière des médiums',
  'pa.smoke.aigus': 'La lumière des aigus',
  'pa.pulsar.graves': 'Les graves',
  'pa.pulsar.aigus': 'Les aigus et la lueur',
  'pa.horizon.ciel': 'Le ciel et le bas du soleil',
  'pa.horizon.lueur': 'La lueur et le haut du soleil',
  'pa.horizon.cretes1': 'Les crêtes, à gauche',
  'pa.horizon.cretes2': 'Les crêtes, à droite',
  'pa.syn.lumieres': 'Les points de lumière',
  'syn.poignee': 'Glisser : tourner le réseau · Clic : vue de départ · Sur l’image : glisser avec le bouton droit ou celui du milieu',
} satisfies Record<string, Texte>;

type Cle = keyof typeof fr;

declare module '../cadre/commun/langues.ts' {
  interface Textes extends Record<Cle, true> {}
}

const en: Record<Cle, Texte> = {
  'viz.l.ferro': 'Ferrofluid',
  'viz.l.smoke': 'Smoke',
  'viz.l.pulsar': 'Pulsar',
  'viz.l.horizon': 'Horizon',
  'viz.l.syn': 'Synapses',
  'pa.ferro.liquide': 'The liquid',
  'pa.ferro.graves': 'The light of the lows',
  'pa.ferro.mediums': 'The light of the mids',
  'pa.ferro.aigus': 'The light of the highs',
  'pa.smoke.graves': 'The light of the lows',
  'pa.smoke.mediums': 'The light of the mids',
  'pa.smoke.aigus': 'The light of the highs',
  'pa.pulsar.graves': 'The lows',
  'pa.pulsar.aigus': 'The highs and the glow',
  'pa.horizon.ciel': 'The sky and the bottom of the sun',
  'pa.horizon.lueur': 'The glow and the top of the sun',
  'pa.horizon.cretes1': 'The ridges, on the left',
  'pa.horizon.cretes2': 'The ridges, on the right',
  'pa.syn.lumieres': 'The points of light',
  'syn.poignee': 'Drag: turn the network · Click: starting view · On the image: drag with the right or middle button',
};

const de: Record<Cle, Texte> = {
  'viz.l.ferro': 'Ferrofluid',
  'viz.l.smoke': 'Rauch',
  'viz.l.pulsar': 'Pulsar',
  'viz.l.horizon': 'Horizont',
  'viz.l.syn': 'Synapsen',
  'pa.ferro.liquide': 'Die Flüssigkeit',
  'pa.ferro.graves': 'Das Licht der Tiefen',
  'pa.ferro.mediums': 'Das Licht der Mitten',
  'pa.ferro.aigus': 'Das Licht der Höhen',
  'pa.smoke.graves': 'Das Licht der Tiefen',
  'pa.smoke.mediums': 'Das Licht der Mitten',
  'pa.smoke.aigus': 'Das Licht der Höhen',
  'pa.pulsar.graves': 'Die Tiefen',
  'pa.pulsar.aigus': 'Die Höhen und das Leuchten',
  'pa.horizon.ciel': 'Der Himmel und der untere Teil der Sonne',
  'pa.horizon.lueur': 'Das Leuchten und der obere Teil der Sonne',
  'pa.horizon.cretes1': 'Die Grate, links',
  'pa.horizon.cretes2': 'Die Grate, rechts',
  'pa.syn.lumieres': 'Die Lichtpunkte',
  'syn.poignee': 'Ziehen: Netz drehen · Klick: Ausgangsansicht · Auf dem Bild: mit der rechten oder mittleren Taste ziehen',
};

const es: Record<Cle, Texte> = {
  'viz.l.ferro': 'Ferrofluido',
  'viz.l.smoke': 'Humo',
  'viz.l.pulsar': 'Púlsar',
  'viz.l.horizon': 'Horizonte',
  'viz.l.syn': 'Sinapsis',
  'pa.ferro.liquide': 'El líquido',
  'pa.ferro.graves': 'La luz de los graves',
  'pa.ferro.mediums': 'La luz de los medios',
  'pa.ferro.aigus': 'La luz de los agudos',
  'pa.smoke.graves': 'La luz de los graves',
  'pa.smoke.mediums': 'La luz de los medios',
  'pa.smoke.aigus': 'La luz de los agudos',
  'pa.pulsar.graves': 'Los graves',
  'pa.pulsar.aigus': 'Los agudos y el resplandor',
  'pa.horizon.ciel': 'El cielo y la parte baja del sol',
  'pa.horizon.lueur': 'El resplandor y la parte alta del sol',
  'pa.horizon.cretes1': 'Las crestas, a la izquierda',
  'pa.horizon.cretes2': 'Las crestas, a la derecha',
  'pa.syn.lumieres': 'Los puntos de luz',
  'syn.poignee': 'Arrastrar: girar la red · Clic: vista inicial · Sobre la imagen: arrastrar con el botón derecho o el central',
};

const ptBR: Record<Cle, Texte> = {
  'viz.l.ferro': 'Ferrofluido',
  'viz.l.smoke': 'Fumaça',
  'viz.l.pulsar': 'Pulsar',
  'viz.l.horizon': 'Horizonte',
  'viz.l.syn': 'Sinapses',
  'pa.ferro.liquide': 'O líquido',
  'pa.ferro.graves': 'A luz dos graves',
  'pa.ferro.mediums': 'A luz dos médios',
  'pa.ferro.aigus': 'A luz dos agudos',
  'pa.smoke.graves': 'A luz dos graves',
  'pa.smoke.mediums': 'A luz dos médios',
  'pa.smoke.aigus': 'A luz dos agudos',
  'pa.pulsar.graves': 'Os graves',
  'pa.pulsar.aigus': 'Os agudos e o brilho',
  'pa.horizon.ciel': 'O céu e a parte de baixo do sol',
  'pa.horizon.lueur': 'O brilho e a parte de cima do sol',
  'pa.horizon.cretes1': 'As cristas, à esquerda',
  'pa.horizon.cretes2': 'As cristas, à direita',
  'pa.syn.lumieres': 'Os pontos de luz',
  'syn.poignee': 'Arrastar: girar a rede · Clique: vista inicial · Na imagem: arrastar com o botão direito ou o do meio',
};

const ja: Record<Cle, Texte> = {
  'viz.l.ferro': '磁性流体',
  'viz.l.smoke': '煙',
  'viz.l.pulsar': 'パルサー',
  'viz.l.horizon': '地平線',
  'viz.l.syn': 'シナプス',
  'pa.ferro.liquide': '液体',
  'pa.ferro.graves': '低音の光',
  'pa.ferro.mediums': '中音の光',
  'pa.ferro.aigus': '高音の光',
  'pa.smoke.graves': '低音の光',
  'pa.smoke.mediums': '中音の光',
  'pa.smoke.aigus': '高音の光',
  'pa.pulsar.graves': '低音',
  'pa.pulsar.aigus': '高音と輝き',
  'pa.horizon.ciel': '空と太陽の下部',
  'pa.horizon.lueur': '輝きと太陽の上部',
  'pa.horizon.cretes1': '稜線（左）',
  'pa.horizon.cretes2': '稜線（右）',
  'pa.syn.lumieres': '光の点',
  'syn.poignee': 'ドラッグ：ネットワークを回転 · クリック：初期の視点 · 画像上：右ボタンか中ボタンでドラッグ',
};

export const TEXTES_SCENES: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };
