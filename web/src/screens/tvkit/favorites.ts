// Favourites toggled from the remote layouts, with their notices.
import { api, errorText, type LiveChannel } from '../../api';
import { translate } from '../../i18n';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { store } from '../../store/store';

export async function toggleFavorite(kind: 'live' | 'movie' | 'series', id: string, name: string): Promise<boolean | null> {
  const st = store.getState();
  try {
    const now = await api.toggleFavorite(kind, id);
    st.toast(now ? translate('Ajouté aux favoris') : translate('Retiré des favoris'), name, 'success');
    emitPageEvent(PAGE_EVENTS.favorites, { kind, id, favorite: now });
    return now;
  } catch (e) {
    st.toast(translate('Favoris'), errorText(e), 'error');
    return null;
  }
}

export const toggleChannelFavorite = (channel: LiveChannel) => toggleFavorite('live', channel.id, channel.name);
