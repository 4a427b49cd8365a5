// Sub-page "visibility": which categories show, and the hidden channels.
import { EyeOff, FolderTree } from 'lucide-react';
import { api, errorText } from '../../../api';
import { SettingGroup, SettingRow, SwitchControl } from '../../../components/controls';
import { store } from '../../../store/store';
import type { Category, PlaylistPageData } from './usePlaylistPage';
import { hiddenOf, withCategoryVisible, type HiddenKey } from './workingCopy';

const KINDS: { key: HiddenKey; title: string; list: 'live' | 'movie' | 'series' }[] = [
  { key: 'hiddenLiveGroups', title: 'Catégories TV en direct', list: 'live' },
  { key: 'hiddenMovieCategories', title: 'Catégories Films', list: 'movie' },
  { key: 'hiddenSeriesCategories', title: 'Catégories Séries', list: 'series' },
];

export function VisibilityTab({ data }: { data: PlaylistPageData }) {
  const { copy, setCopy, facts, loadHidden } = data;

  const show = async (channelId: string) => {
    try {
      await api.setChannelHidden(copy.id, channelId, false);
    } catch (e) {
      store.getState().toast('Chaînes masquées', errorText(e), 'error');
    }
    await loadHidden();
  };

  return (
    <>
      {KINDS.map(({ key, title, list }) => {
        const categories: Category[] = facts[list];
        const hidden = hiddenOf(copy, key);
        const hiddenCount = categories.filter((c) => hidden.includes(c.categoryId)).length;
        return (
          <SettingGroup key={key} title={title} icon={<FolderTree size={18} />} extra={`${categories.length} · ${hiddenCount} masquée(s)`}>
            <div className="category-switches" data-kind={list}>
              {categories.map((c) => (
                <SettingRow key={c.categoryId} title={c.name} description={`${c.count} élément(s)`}>
                  <SwitchControl
                    checked={!hidden.includes(c.categoryId)}
                    label={c.name}
                    onChange={(visible) => setCopy(withCategoryVisible(copy, key, c.categoryId, visible))}
                  />
                </SettingRow>
              ))}
            </div>
          </SettingGroup>
        );
      })}
      <SettingGroup title="Chaînes masquées" icon={<EyeOff size={18} />} extra={String(facts.hidden.length)}>
        {facts.hidden.length === 0 ? (
          <SettingRow title="Aucune chaîne masquée" description="Clic droit sur une chaîne → « Masquer cette chaîne »." />
        ) : (
          facts.hidden.map((c) => (
            <SettingRow key={c.id} title={c.name} description={c.groupName ?? ''}>
              <button className="btn" onClick={() => void show(c.id)}>
                Afficher
              </button>
            </SettingRow>
          ))
        )}
      </SettingGroup>
    </>
  );
}
