// The live screen sorts the loaded channels in the page.
import type { LiveChannel } from '../../api';

export type ChannelSort = 'default' | 'name_asc' | 'name_desc' | 'number' | 'favorites';

const collator = new Intl.Collator('fr');

export function sortChannels(channels: LiveChannel[], sort: ChannelSort): LiveChannel[] {
  const list = [...channels];
  switch (sort) {
    case 'name_asc':
      return list.sort((a, b) => collator.compare(a.name, b.name));
    case 'name_desc':
      return list.sort((a, b) => collator.compare(b.name, a.name));
    case 'number': {
      const num = (c: LiveChannel) => (typeof c.channelNumber === 'number' ? c.channelNumber : Number.POSITIVE_INFINITY);
      return list.sort((a, b) => num(a) - num(b));
    }
    case 'favorites':
      return list.sort((a, b) => Number(!!b.favorite) - Number(!!a.favorite));
    default:
      return list;
  }
}

export function listTitle(section: { kind: string; name?: string }): string {
  if (section.kind === 'category') return section.name ?? '';
  if (section.kind === 'favorites') return 'Favoris';
  if (section.kind === 'recent') return 'Récents';
  return 'Chaînes';
}
